// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/WebPImageFormat.h"

#include "common/PngImageFormat.h"

#include <webp/decode.h>
#include <webp/encode.h>

namespace Solvi
{
// Recognises, decodes and encodes WebP images, converting between libwebp's straight alpha and
// JUCE's premultiplied pixels. The check here consumes the first 12 bytes, so the stream must be
// back at its start before decodeImage reads it to the end. Both directions work on whole images
// in memory.
bool WebPImageFormat::canUnderstand (juce::InputStream& input)
{
    char header[12] = {};

    if (input.read (header, 12) != 12)
        return false;

    // Bytes 4 to 7 hold the RIFF length, which differs from file to file and is not compared.
    return std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WEBP", 4) == 0;
}

juce::Image WebPImageFormat::decodeImage (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);

    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    WebPBitstreamFeatures features {};

    // The dimensions come from the file, so they are checked before any pixel memory is allocated.
    // The product is computed in 64 bits because two large ints would overflow.
    if (WebPGetFeatures (data, bytes.getSize(), &features) != VP8_STATUS_OK
        || features.width <= 0 || features.height <= 0
        || (juce::int64) features.width * features.height > maximumImagePixels)
        return {};

    const bool alpha = features.has_alpha != 0;
    // The pixels start uncleared: a successful decode fills them all, and a failed one discards
    // the image.
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, features.width, features.height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // The framework keeps pixels as BGRA (alpha premultiplied) or BGR in memory on
    // little-endian machines: libwebp writes those layouts directly.
    const auto stride = pixels.lineStride;
    // Rows may be padded, so the buffer size comes from the line stride and not from the width.
    const auto size = (size_t) stride * (size_t) features.height;
    const auto* result = alpha ? WebPDecodeBGRAInto (data, bytes.getSize(), pixels.data, size, stride)
                               : WebPDecodeBGRInto (data, bytes.getSize(), pixels.data, size, stride);

    if (result == nullptr)
        return {};

    // libwebp delivers straight colours, so each pixel is multiplied in place: red 200 at alpha
    // 128 becomes 100. RGB images have nothing to convert.
    if (alpha)
        for (int y = 0; y < features.height; ++y)
            for (int x = 0; x < features.width; ++x)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();

    return image;
}

bool WebPImageFormat::writeImageToStream (const juce::Image& source, juce::OutputStream& destination)
{
    // With every source as ARGB, one loop serves all formats; pixels from an RGB image become
    // opaque.
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    // libwebp wants straight alpha, rows of BGRA.
    juce::HeapBlock<uint8_t> straight ((size_t) image.getWidth() * (size_t) image.getHeight() * 4);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // A copy, because unpremultiply changes the pixel and the source is open for reading
            // only.
            auto pixel = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            pixel.unpremultiply();
            // The output rows are packed without padding, which is why the encoder is given a
            // stride of width * 4.
            auto* out = straight.get() + ((size_t) y * (size_t) image.getWidth() + (size_t) x) * 4;
            out[0] = pixel.getBlue();
            out[1] = pixel.getGreen();
            out[2] = pixel.getRed();
            out[3] = pixel.getAlpha();
        }

    uint8_t* encoded = nullptr;
    const auto size = WebPEncodeBGRA (straight.get(), image.getWidth(), image.getHeight(), image.getWidth() * 4,
                                      encodeQuality, &encoded);

    // A size of 0 means that encoding failed, and nothing is written then. The buffer belongs to
    // libwebp's allocator and is released by WebPFree on both paths.
    const bool ok = size > 0 && destination.write (encoded, size);
    WebPFree (encoded);
    return ok;
}
} // namespace Solvi
