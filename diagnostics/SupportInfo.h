// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** 78 dashes and a blank line: ends the header and each earlier log file. */
extern const char* const supportInfoSeparator;

/** The system-information block at the top of the support text, every line ending
    "\r\n": creator (when known), executable, time, computer, system, device,
    administrator rights, processor, cores, memory and one line per display, then the
    separator. */
juce::String supportInfoHeader (const juce::String& creator, const juce::StringArray& displayLines);

/** "Display:   W x H @ S%" for a display whose whole area is `logicalArea` at `scale`. */
juce::String describeDisplay (juce::Rectangle<int> logicalArea, double scale);

/** True when the effective user is root or a member of the group "sudo" or "wheel". */
bool isAdministrator();
} // namespace Solvi
