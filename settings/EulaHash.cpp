// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/EulaHash.h"

namespace Solvi
{
int eulaHash (const juce::String& text)
{
    // Unsigned arithmetic wraps by definition; the result is reinterpreted as signed.
    juce::uint32 hash = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 31u + (juce::uint32) p.getAndAdvance();

    return (int) hash;
}
} // namespace Solvi
