// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>

namespace Solvi
{
/** JPEG through the framework's decoder, once the size in the file's frame header has
    been read: an image above maximumImagePixels is refused before any pixel memory is
    taken, as the PNG and WebP decoders refuse theirs. */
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

/** Width and height from a JPEG's first frame header; nothing when there is none. */
std::optional<std::pair<int, int>> jpegImageSize (const void* data, size_t size);
} // namespace Solvi
