// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Whether a name that came from outside (a family, a reply member, an image) can be
    used as one file or folder name inside a folder of ours: not empty, not "." or "..",
    without a slash or backslash, and not starting with "~", which the framework's
    file type reads as someone's home folder. */
bool isPlainName (const juce::String& name);
} // namespace Solvi
