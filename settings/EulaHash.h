// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The 32-bit hash stored as "/eula_version" once the user accepted an agreement text:
    hash = hash * 31 + code point over every code point, wrapping signed arithmetic. */
int eulaHash (const juce::String& text);
} // namespace Solvi
