// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Solvi
{
/** The largest body accepted for each kind of reply, so that a broken server or cache
    cannot fill the memory or the disk. Each is far above what the kind ever holds. */
struct BodyLimits
{
    static constexpr juce::int64 serverReply = 4 * 1024 * 1024;        // sign-in (names, picture), update check, small replies
    static constexpr juce::int64 catalog = 32 * 1024 * 1024;           // the owned-products document
    static constexpr juce::int64 fileList = 32 * 1024 * 1024;          // one product's file list
    static constexpr juce::int64 image = 16 * 1024 * 1024;             // a product icon or screenshot
    static constexpr juce::int64 autoDownload = 64 * 1024 * 1024;      // a single file the catalog names
    static constexpr juce::int64 installer = (juce::int64) 1024 * 1024 * 1024; // the application's own installer
};

/** Reads the rest of `stream`, at most `maxBytes`: nothing when the body is longer (it
    is read no further than one byte past the limit). */
std::optional<juce::MemoryBlock> readBody (juce::InputStream& stream, juce::int64 maxBytes);

/** The log text for a reply that was longer than its limit. */
juce::String bodyTooLargeText (juce::int64 maxBytes);
} // namespace Solvi
