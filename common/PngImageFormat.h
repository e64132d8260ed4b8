// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** PNG decoding through libpng's simplified interface, which reports a corrupt or
    truncated file as a failure. The framework's own PNG reader, built against the
    system's libpng, returns from libpng's error handler instead of leaving it, and a
    damaged file then crashes the process. Writing stays the framework's. */
class PngImageFormat final : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "PNG"; }
    bool usesFileExtension (const juce::File& file) override { return file.hasFileExtension ("png"); }
    bool canUnderstand (juce::InputStream& input) override;
    juce::Image decodeImage (juce::InputStream& input) override;
    bool writeImageToStream (const juce::Image& image, juce::OutputStream& destination) override;
};

/** The largest image any decoder of ours accepts, in pixels (4096 x 4096): far beyond
    any icon or screenshot, and small enough that a forged header cannot exhaust memory. */
inline constexpr juce::int64 maximumImagePixels = 16 * 1024 * 1024;
} // namespace Solvi
