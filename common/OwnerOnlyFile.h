// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Replaces `file` with `size` bytes readable by the owner only (mode 0600), through a
    temporary file beside it and a rename, so that a reader never sees half a file and a
    crash never leaves one. False when anything failed; the old file then stays. */
bool writeOwnerOnlyFile (const juce::File& file, const void* data, size_t size);

bool writeOwnerOnlyFile (const juce::File& file, const juce::String& text);
} // namespace Solvi
