// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Whether two paths name the same file or folder: the same device and inode, symbolic
    links followed. True for another spelling of one place, which comparing the texts
    misses: a symbolic link, a bind mount, a case-insensitive drive. False when either
    does not exist. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** Whether `inner` is `outer` itself or lies below it: by the identity of `inner` and of
    each of its existing parent folders, and by canonical path. */
bool isSameOrInside (const juce::File& inner, const juce::File& outer);
} // namespace Solvi
