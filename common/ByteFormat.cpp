// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ByteFormat.h"

namespace Solvi
{
juce::String formatBytes (juce::int64 bytes, int base, int decimals, bool dropZeroDecimal)
{
    static const char* const units[] = { " ", " kB", " MB", " GB", " TB", " PB", " EB", " ZB", " YB" };

    // Work on the magnitude: the sign is prefixed afterwards. The cast through
    // double keeps INT64_MIN from overflowing.
    double value = std::abs ((double) bytes);
    const double divisor = (double) juce::jmax (2, base);
    int unit = 0;

    while (value >= divisor && unit < 8)
    {
        value /= divisor;
        ++unit;
    }

    auto text = juce::String (value, juce::jmax (0, decimals)) + units[unit];

    if (bytes < 0)
        text = "-" + text;

    if (dropZeroDecimal)
        text = text.replace (".0 ", " ");

    return text.trim();
}
} // namespace Solvi
