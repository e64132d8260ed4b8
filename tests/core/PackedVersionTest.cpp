// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PackedVersion.h"

#include <gtest/gtest.h>

namespace
{
// Checks that a version's first four numbers are packed into one 32-bit value, a byte each with
// the first number highest, and that versions compare by that value.
TEST (PackedVersion, ComparesAsOneNumber)
{
    struct Case
    {
        const char *a, *b;
        int sign;
    };

    const Case cases[] = {
        { "10", "10.0.0", 0 },
        { "11", "10.0.22000", 1 },
        { "1.2.3.4", "1.2.3.5", -1 },
        { "1.2.3.4.9", "1.2.3.4", 0 },  // a fifth number is ignored
        { "256", "0", 0 },              // each number keeps its low byte
        { "2.0", "1.255.255.255", 1 },
        { "", "0.0.0.0", 0 },
    };

    for (const auto& c : cases)
    {
        const auto result = Solvi::compareVersions (c.a, c.b);
        // Reduces the result to -1, 0 or 1, so compareVersions only has to get the sign right.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }

    EXPECT_EQ (Solvi::packVersion ("1.2.3.4"), 0x01020304u);
}
} // namespace
