// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PngImageFormat.h"

#include <png.h>

namespace Solvi
{
// Recognises PNG by its eight-byte signature and decodes from memory in libpng's two steps. The
// first reads the header, which gives the size to check; the second fills a buffer allocated in
// between. Leaving between the two steps needs png_image_free, as the first one holds memory.
bool PngImageFormat::canUnderstand (juce::InputStream& input)
{
    unsigned char signature[8] = {};
    return input.read (signature, 8) == 8 && png_sig_cmp (signature, 0, 8) == 0;
}

juce::Image PngImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);

    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&png, bytes.getData(), bytes.getSize()) == 0)
        return {};

    if (png.width == 0 || png.height == 0 || (juce::int64) png.width * png.height > maximumImagePixels)
    {
        png_image_free (&png);
        return {};
    }

    // Has to be read before the next line replaces the file's format with the one wanted as
    // output.
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_BGRA;

    const auto width = (int) png.width, height = (int) png.height;
    juce::HeapBlock<png_byte> straight ((size_t) width * (size_t) height * 4);

    // A row stride of 0 means rows without padding, which the offsets below rely on.
    if (png_image_finish_read (&png, nullptr, straight.get(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }

    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = straight.get() + ((size_t) y * (size_t) width + (size_t) x) * 4;
            // The buffer holds blue, green, red, alpha, hence the reversed indices; its alpha is
            // straight, and setPixelColour premultiplies it for an ARGB image.
            pixels.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0], p[3]));
        }

    return image;
}

bool PngImageFormat::writeImageToStream (const juce::Image& image, juce::OutputStream& destination)
{
    return juce::PNGImageFormat().writeImageToStream (image, destination);
}
} // namespace Solvi
