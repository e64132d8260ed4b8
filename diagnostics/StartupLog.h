// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The four lines every run starts its log with: name, version and transport (the HTTP
    library's version, which the caller knows); the date; the computer's name; the time
    since the system started. */
juce::StringArray startupLogLines (const juce::String& appName, const juce::String& version, const juce::String& transport);
} // namespace Solvi
