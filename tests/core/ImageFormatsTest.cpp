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
} // namespace
