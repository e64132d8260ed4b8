// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ByteFormat.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    juce::int64 bytes;
    int base, decimals;
    bool dropZero;
    const char* expected;
};

TEST (FormatBytes, Table)
{
    const Case cases[] = {
        { 5000000000LL, 1000, 1, true, "5 GB" },
        { 12345678901LL, 1000, 1, true, "12.3 GB" },
        { 1234567, 1000, 2, true, "1.23 MB" },
        { 5000000000LL, 1000, 1, false, "5.0 GB" },
        { 999, 1000, 1, true, "999" },          // below the base: a bare number, trimmed
        { 1024, 1024, 1, true, "1 kB" },
        { -1500, 1000, 1, true, "-1.5 kB" },
        { 0, 1000, 0, true, "0" },
        { std::numeric_limits<juce::int64>::max(), 1000, 1, true, "9.2 EB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Solvi::formatBytes (c.bytes, c.base, c.decimals, c.dropZero), juce::String (c.expected))
            << c.bytes << " base " << c.base;
}

TEST (FormatBytes, StopsAtTheLargestUnit)
{
    // Eight divisions at most: base 2 runs out of units long before the value is small.
    EXPECT_TRUE (Solvi::formatBytes (1LL << 40, 2, 0, false).endsWith (" YB"));
}
} // namespace
