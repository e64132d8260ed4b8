// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PackedVersion.h"

namespace Solvi
{
// Shifts the numbers in from the left, so that comparing integers orders versions: "1.2" packs to
// 0x01020000 and "1.10" to the higher 0x010a0000, where comparing text would reverse them.
juce::uint32 packVersion (const juce::String& version)
{
    juce::StringArray parts;
    parts.addTokens (version, ".", {});

    juce::uint32 packed = 0;

    for (int i = 0; i < 4; ++i)
    {
        const auto number = i < parts.size() ? (juce::uint32) parts[i].getLargeIntValue() : 0u;
        packed = (packed << 8) | (number & 0xffu);
    }

    return packed;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = packVersion (a), pb = packVersion (b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
} // namespace Solvi
