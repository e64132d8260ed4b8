// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/HttpHeaders.h"

namespace Solvi
{
// Folds the lines into one array, looking up each key first so that a repeated one extends its
// value.
juce::StringPairArray parseHeaderLines (const juce::String& text)
{
    juce::StringPairArray headers (true);
    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;

        // A line without ": ", such as a status line, becomes a key with an empty value.
        const auto key = line.upToFirstOccurrenceOf (": ", false, false);
        const auto value = line.fromFirstOccurrenceOf (": ", false, false);
        const auto previous = headers.getValue (key, {});

        headers.set (key, headers.containsKey (key) ? previous + "," + value : value);
    }

    return headers;
}
} // namespace Solvi
