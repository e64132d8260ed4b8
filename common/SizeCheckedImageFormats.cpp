// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SizeCheckedImageFormats.h"

#include "common/GifDecoder.h"
#include "common/JpegDecoder.h"

namespace Solvi
{
// Reads the rest of the stream into memory, since the decoders take a block of bytes, and passes
// their result on, a null image included. The pixel limit is checked inside the decoders, so it
// bounds the decoded image and not the bytes read here. Writing goes to the framework's formats.
juce::Image JpegImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);
    return decodeJpeg (bytes.getData(), bytes.getSize());
}

bool JpegImageFormat::writeImageToStream (const juce::Image& image, juce::OutputStream& destination)
{
    return juce::JPEGImageFormat().writeImageToStream (image, destination);
}

juce::Image GifImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);
    return decodeGif (bytes.getData(), bytes.getSize());
}

bool GifImageFormat::writeImageToStream (const juce::Image& image, juce::OutputStream& destination)
{
    return juce::GIFImageFormat().writeImageToStream (image, destination);
}
} // namespace Solvi
