// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SizeCheckedImageFormats.h"

#include "common/GifDecoder.h"
#include "common/PngImageFormat.h"

#include <cstring>

namespace Solvi
{
namespace
{
    bool isAcceptableSize (juce::int64 pixels)
    {
        return pixels > 0 && pixels <= maximumImagePixels;
    }

    juce::Image decodeWith (juce::ImageFileFormat& format, const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream input (bytes, false);
        return format.decodeImage (input);
    }
} // namespace

std::optional<std::pair<int, int>> jpegImageSize (const void* data, size_t size)
{
    const auto* d = static_cast<const juce::uint8*> (data);
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8)
        return std::nullopt;

    for (size_t pos = 2; pos + 4 <= size;)
    {
        if (d[pos] != 0xff)
            return std::nullopt;

        const auto marker = d[pos + 1];
        if (marker == 0xff)
        {
            ++pos; // a fill byte
            continue;
        }

        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
        {
            pos += 2; // markers without a segment
            continue;
        }

        if (marker == 0xd9 || marker == 0xda)
            return std::nullopt; // the image data begins (or ends) before any frame header

        const auto length = (size_t) ((d[pos + 2] << 8) | d[pos + 3]);
        const bool frameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

        if (frameHeader)
        {
            if (length < 7 || pos + 9 > size)
                return std::nullopt;
            return std::make_pair ((d[pos + 7] << 8) | d[pos + 8], (d[pos + 5] << 8) | d[pos + 6]);
        }

        if (length < 2)
            return std::nullopt;
        pos += 2 + length;
    }

    return std::nullopt;
}

//==============================================================================
juce::Image JpegImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);

    const auto imageSize = jpegImageSize (bytes.getData(), bytes.getSize());
    if (! imageSize || ! isAcceptableSize ((juce::int64) imageSize->first * imageSize->second))
        return {};

    juce::JPEGImageFormat jpeg;
    return decodeWith (jpeg, bytes);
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
