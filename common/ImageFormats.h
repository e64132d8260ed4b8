// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace Solvi
{
/** PNG, JPEG and GIF, each refusing images above maximumImagePixels (PNG decoded by a
    reader that survives damaged files), plus the formats the application adds at
    start-up (WebP). The framework has no way to add a format to its own list, and its
    own readers have no size limit, so every image the application decodes from a file
    or stream goes through here. */
class ImageFormats
{
public:
    /** Adds a format; it is asked before the framework's own. Thread-safe. */
    static void add (std::unique_ptr<juce::ImageFileFormat> format);

    /** Adds WebP at quality 80, once, however often called. */
    static void registerWebP();

    /** Decodes a stream with the first format that understands it; a null image when none. */
    static juce::Image loadFrom (juce::InputStream& input);

    static juce::Image loadFrom (const juce::File& file);

    static juce::Image loadFrom (const void* data, size_t size);
};
} // namespace Solvi
