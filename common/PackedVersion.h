// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** A version text packed into 32 bits: up to four dot-separated numbers, one byte each
    (the value modulo 256), the first in the highest byte, missing numbers 0.
    "10" and "10.0.0" pack alike; "11" packs above "10.0.22000".
*/
juce::uint32 packVersion (const juce::String& version);

/** Compares two version texts by their packed values: negative, zero or positive. */
int compareVersions (const juce::String& a, const juce::String& b);
} // namespace Solvi
