// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Copies a file, or a folder with everything in it, to `target`, which must not exist yet
    as a file (folders may, and are merged into). Every read, write and close is checked, so
    a disk that fills up or fails is reported rather than left with short files the copy
    calls complete; each file keeps its modification time, which the quick checks compare.
    Links are followed as the folder's own files; a link back to a folder above is not
    followed again. False with the reason when any step failed; a file that could not be
    copied whole is removed. */
bool copyChecked (const juce::File& source, const juce::File& target, juce::String& problem);
} // namespace Solvi
