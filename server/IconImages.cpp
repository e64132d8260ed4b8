// SPDX-License-Identifier: GPL-3.0-or-later
#include "IconImages.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <webp/encode.h>
#include <zlib.h>

namespace Depot
{
namespace
{
    // Draws a lit disc into plain RGB pixels and encodes them as PNG, JPEG or WebP, while the SVG
    // variant writes a similar picture as text without using the pixels. The three raster encoders
    // share drawRgb(), whose rows run from top to bottom, three bytes per pixel and without
    // padding, and they depend on that layout for their row offsets. PNG is put together by hand
    // from chunks around zlib data; the other two leave the format to their libraries and copy the
    // result out of a library-made buffer before freeing it.
    std::vector<unsigned char> drawRgb (std::uint32_t colour, int size)
    {
        std::vector<unsigned char> rgb (std::size_t (size * size * 3));
        // Halfway between the middle pixels for an even size: 128 gives centre 63.5 and radius
        // 53.76, so the disc is symmetric.
        const double centre = (size - 1) / 2.0, radius = size * 0.42;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const double d = std::hypot (x - centre, y - centre) / radius;
                // Distance is in radii, so light falls from 1 at the centre to 0.4 near the rim
                // and is 0 outside.
                const double light = d < 1.0 ? 1.0 - 0.6 * d * d : 0.0;
                auto* pixel = &rgb[std::size_t ((y * size + x) * 3)];
                for (int c = 0; c < 3; ++c)
                {
                    const double channel = (colour >> (16 - 8 * c)) & 0xff;
                    // Blends from the tile's grey 24 to the colour: a channel of 255 at light 0.4
                    // gives 116. Light stays within 0 to 1, so the result fits a byte.
                    pixel[c] = static_cast<unsigned char> (24 + light * (channel - 24));
                }
            }
        return rgb;
    }

    // Appends one PNG chunk. The length counts the data alone, while the CRC covers type and data
    // but not the length.
    void chunk (std::string& png, const char* type, const std::string& data)
    {
        auto u32 = [&png] (std::uint32_t v)
        {
            // PNG numbers are big-endian, so the highest byte goes first.
            for (int i = 3; i >= 0; --i)
                png += static_cast<char> (v >> (8 * i));
        };
        u32 (static_cast<std::uint32_t> (data.size()));
        const std::string typed = std::string (type, 4) + data;
        png += typed;
        u32 (static_cast<std::uint32_t> (crc32 (0, reinterpret_cast<const Bytef*> (typed.data()), static_cast<uInt> (typed.size()))));
    }
} // namespace

std::string iconPng (std::uint32_t colour, int size)
{
    const auto rgb = drawRgb (colour, size);
    std::string raw;
    for (int y = 0; y < size; ++y)
    {
        raw += '\0'; // no filter
        raw.append (reinterpret_cast<const char*> (&rgb[std::size_t (y * size * 3)]), std::size_t (size * 3));
    }

    // compressBound gives the worst case, so the output fits. compress() takes the capacity in
    // packedSize and leaves the real length there, to which the string is then shortened.
    uLongf packedSize = compressBound (static_cast<uLong> (raw.size()));
    std::string packed (packedSize, '\0');
    compress (reinterpret_cast<Bytef*> (packed.data()), &packedSize, reinterpret_cast<const Bytef*> (raw.data()),
              static_cast<uLong> (raw.size()));
    packed.resize (packedSize);

    std::string header;
    for (int shift = 24; shift >= 0; shift -= 8)
        header += static_cast<char> (size >> shift);
    // The icon is square, so the four size bytes are simply doubled: 128 becomes 00 00 00 80
    // twice.
    header += header; // width, height
    // The explicit length is needed because the literal contains zero bytes.
    header += std::string ("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png ("\x89PNG\r\n\x1a\n", 8);
    chunk (png, "IHDR", header);
    chunk (png, "IDAT", packed);
    chunk (png, "IEND", {});
    return png;
}

std::string iconJpeg (std::uint32_t colour, int size)
{
    auto rgb = drawRgb (colour, size);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    // A null buffer makes libjpeg allocate one itself. It belongs to the caller, and
    // jpeg_destroy_compress does not free it.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest (&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION> (size);
    info.image_height = static_cast<JDIMENSION> (size);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space to be set already, and it resets the quality, so it stands
    // between the two.
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, 90, TRUE);
    jpeg_start_compress (&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        // jpeg_write_scanlines advances next_scanline, which moves the row and ends the loop.
        JSAMPROW row = &rgb[std::size_t (info.next_scanline) * std::size_t (size) * 3];
        jpeg_write_scanlines (&info, &row, 1);
    }
    // Flushes the rest of the data and sets the final out and outSize, so both are read only after
    // it.
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);

    std::string bytes (reinterpret_cast<char*> (out), outSize);
    std::free (out);
    return bytes;
}

std::string iconWebp (std::uint32_t colour, int size)
{
    const auto rgb = drawRgb (colour, size);
    std::uint8_t* out = nullptr;
    const auto outSize = WebPEncodeRGB (rgb.data(), size, size, size * 3, 90.0f, &out);
    std::string bytes (reinterpret_cast<char*> (out), outSize);
    // Memory from the WebP encoder goes back through the library's own free function.
    WebPFree (out);
    return bytes;
}

std::string iconSvg (std::uint32_t colour, const std::string& letter)
{
    char hex[8];
    // The mask limits the number to six digits, so "#", digits and terminator fill the eight bytes
    // exactly.
    std::snprintf (hex, sizeof (hex), "#%06x", colour & 0xffffffu);
    return std::string ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 128 128\" width=\"128\" height=\"128\">\n")
           + "  <rect width=\"128\" height=\"128\" rx=\"16\" fill=\"#181818\"/>\n"
           + "  <circle cx=\"64\" cy=\"64\" r=\"54\" fill=\"" + hex + "\"/>\n"
           + "  <text x=\"64\" y=\"84\" font-family=\"Inter, sans-serif\" font-size=\"56\" font-weight=\"700\" "
             "text-anchor=\"middle\" fill=\"#ffffff\">" + letter + "</text>\n</svg>\n";
}
} // namespace Depot
