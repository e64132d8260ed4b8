// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>


namespace Solvi
{
/** JPEG through our own use of libjpeg (decodeJpeg): the framework's reader crashes on
    damaged files and has no size limit. */
class JpegImageFormat final : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "JPEG"; }
    bool usesFileExtension (const juce::File& file) override { return file.hasFileExtension ("jpeg;jpg"); }
    bool canUnderstand (juce::InputStream& input) override { return juce::JPEGImageFormat().canUnderstand (input); }
    juce::Image decodeImage (juce::InputStream& input) override;
    bool writeImageToStream (const juce::Image& image, juce::OutputStream& destination) override;
};

/** GIF, its first frame, through our own decoder (decodeGif): the framework's reads outside
    its tables on damaged files. */
class GifImageFormat final : public juce::ImageFileFormat
{
public:
    juce::String getFormatName() override { return "GIF"; }
    bool usesFileExtension (const juce::File& file) override { return file.hasFileExtension ("gif"); }
    bool canUnderstand (juce::InputStream& input) override { return juce::GIFImageFormat().canUnderstand (input); }
    juce::Image decodeImage (juce::InputStream& input) override;
    bool writeImageToStream (const juce::Image& image, juce::OutputStream& destination) override;
};
} // namespace Solvi
