// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Raw response header lines as a case-insensitive key/value array: the key is the text
    before the first ": ", the value the text after it; empty lines are skipped; a key that
    comes again gets its values joined with ",". */
juce::StringPairArray parseHeaderLines (const juce::String& text);
} // namespace Solvi
