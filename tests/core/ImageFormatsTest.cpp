// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"
#include "common/WebPImageFormat.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

TEST (WebP, EncodesAndDecodesThroughTheRegisteredFormats)
{
    Solvi::ImageFormats::registerWebP();
    Solvi::ImageFormats::registerWebP(); // once, however often asked

    juce::Image source (juce::Image::ARGB, 40, 30, true);
    source.clear ({ 0, 0, 20, 30 }, juce::Colour (0xffd03020));   // opaque red half, transparent right half

    Solvi::WebPImageFormat webp;
    const auto bytes = encode (webp, source);
    ASSERT_GT (bytes.getSize(), 12u);
    EXPECT_EQ (std::memcmp (bytes.getData(), "RIFF", 4), 0);

    const auto decoded = Solvi::ImageFormats::loadFrom (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 40);
    EXPECT_TRUE (decoded.hasAlphaChannel());
    EXPECT_LT (decoded.getPixelAt (35, 15).getAlpha(), 10) << "transparency survives";

    const auto red = decoded.getPixelAt (5, 15);
    EXPECT_NEAR (red.getRed(), 0xd0, 12) << "lossy at quality 80, but close";
    EXPECT_NEAR (red.getGreen(), 0x30, 12);

    // The framework's own formats still answer.
    juce::PNGImageFormat png;
    const auto pngBytes = encode (png, source);
    EXPECT_TRUE (Solvi::ImageFormats::loadFrom (pngBytes.getData(), pngBytes.getSize()).isValid());
}

TEST (WebP, BrokenInputGivesNoImage)
{
    Solvi::ImageFormats::registerWebP();

    const char header[] = "RIFF\x10\x00\x00\x00WEBPVP8 garbage garbage";
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (header, sizeof (header)).isValid());
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom ("RIFF", 4).isValid());
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom ("", 0).isValid());
}

TEST (ImageSizeLimit, JpegAndGifAboveTheLimitAreRefusedBeforeAnyPixelIsAllocated)
{
    // 5000 x 5000 is above the limit; the framework's readers would allocate it whole.
    const auto setSize = [] (juce::MemoryBlock& bytes, size_t widthAt, size_t heightAt, bool bigEndian)
    {
        auto* d = static_cast<juce::uint8*> (bytes.getData());
        for (const auto at : { widthAt, heightAt })
        {
            d[at] = bigEndian ? (juce::uint8) (5000 >> 8) : (juce::uint8) (5000 & 0xff);
            d[at + 1] = bigEndian ? (juce::uint8) (5000 & 0xff) : (juce::uint8) (5000 >> 8);
        }
    };

    juce::Image small (juce::Image::RGB, 8, 8, true);
    juce::JPEGImageFormat jpegWriter;
    auto jpeg = encode (jpegWriter, small);
    ASSERT_TRUE (Solvi::ImageFormats::loadFrom (jpeg.getData(), jpeg.getSize()).isValid());

    // The baseline frame header: FF C0, length, precision, height, width.
    const auto* j = static_cast<const juce::uint8*> (jpeg.getData());
    size_t frame = 0;
    while (frame + 9 < jpeg.getSize() && ! (j[frame] == 0xff && j[frame + 1] == 0xc0))
        ++frame;
    ASSERT_LT (frame + 9, jpeg.getSize());
    setSize (jpeg, frame + 7, frame + 5, true);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (jpeg.getData(), jpeg.getSize()).isValid());

    // A 1 x 1 GIF: screen size at 6, one extension, then the frame whose size is at 32.
    const unsigned char gifBytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                     "!\xf9\x04\x01\x00\x00\x00\x00"
                                     ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    juce::MemoryBlock gif (gifBytes, sizeof (gifBytes) - 1);
    ASSERT_TRUE (Solvi::ImageFormats::loadFrom (gif.getData(), gif.getSize()).isValid());

    auto bigFrame = gif;
    setSize (bigFrame, 32, 34, false);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (bigFrame.getData(), bigFrame.getSize()).isValid());

    auto bigScreen = gif;
    setSize (bigScreen, 6, 8, false);
    EXPECT_FALSE (Solvi::ImageFormats::loadFrom (bigScreen.getData(), bigScreen.getSize()).isValid());
}
} // namespace
