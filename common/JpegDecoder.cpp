// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/JpegDecoder.h"

#include "common/PngImageFormat.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace Solvi
{
namespace
{
    // Decodes a whole JPEG into a packed RGB buffer with libjpeg, then copies that into an image.
    // libjpeg calls error_exit on a fatal error and expects it not to return; here it jumps back
    // to the setjmp in decodeJpeg, which destroys the decoder and gives a null image. The handler
    // reaches the jump buffer by casting the library's err pointer, so manager has to stay the
    // first member.
    struct ErrorExit
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    [[noreturn]] void leaveDecoder (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<ErrorExit*> (info->err)->jump, 1);
    }

    void keepQuiet (j_common_ptr) {}
} // namespace

juce::Image decodeJpeg (const void* data, size_t size)
{
    // Everything with a destructor exists before setjmp: a jump back to it skips none.
    jpeg_decompress_struct info {};
    ErrorExit error {};
    std::vector<JSAMPLE> rgb;

    info.err = jpeg_std_error (&error.manager);
    error.manager.error_exit = leaveDecoder;
    error.manager.output_message = keepQuiet;
    jpeg_create_decompress (&info);

    if (setjmp (error.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }

    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&info, TRUE);

    const auto pixels = (juce::int64) info.image_width * info.image_height;
    if (pixels <= 0 || pixels > maximumImagePixels)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }

    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);

    const auto width = (size_t) info.output_width, height = (size_t) info.output_height;
    if (info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }

    rgb.resize (width * height * 3);
    // libjpeg advances output_scanline by the rows it delivers, so it serves as loop counter and
    // as offset: in an image 100 pixels wide, row 2 starts at byte 600.
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = rgb.data() + (size_t) info.output_scanline * width * 3;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            break;
    }

    // Finishing with rows still unread is an error in libjpeg, so a decode that stopped early is
    // only destroyed.
    const auto complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);

    if (! complete)
        return {};

    juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
        {
            const auto* p = rgb.data() + (y * width + x) * 3;
            reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer ((int) x, (int) y))->setARGB (0xff, p[0], p[1], p[2]);
        }

    return image;
}
} // namespace Solvi
