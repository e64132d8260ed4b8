// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** WebP through libwebp: "RIFF" ... "WEBP" streams decode to ARGB (with alpha when the
    file has it, else RGB); images encode lossy at the quality given (80 by default). */
class WebPImageFormat final : public juce::ImageFileFormat
{
public:
    explicit WebPImageFormat (float quality = 80.0f) : encodeQuality (quality) {}

    juce::String getFormatName() override { return "WebP"; }
    bool usesFileExtension (const juce::File& file) override { return file.hasFileExtension ("webp"); }
    bool canUnderstand (juce::InputStream& input) override;
    juce::Image decodeImage (juce::InputStream& input) override;
    bool writeImageToStream (const juce::Image& image, juce::OutputStream& destination) override;

private:
    float encodeQuality;
};
} // namespace Solvi
