// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/BandwidthLimit.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::BandwidthLimit;

// Checks that rate texts parse to bytes per second in steps of 1024, with -1 for text that is no
// rate, and that callers sharing one limit also share its waiting time.
TEST (BandwidthLimit, RatesReadAsCurlReadsThem)
{
    // Fractions are scaled too: 1.5G is 1.5 * 1024 = 1536 MiB.
    const std::pair<const char*, juce::int64> cases[] = {
        { "20M", 20LL * 1024 * 1024 }, { "500k", 500LL * 1024 }, { "1.5G", 1536LL * 1024 * 1024 }, { "4096", 4096 },
        { "2m", 2LL * 1024 * 1024 },   { "", -1 },                 { "fast", -1 },                  { "-5", -1 },
        { "20MB", -1 },                { "1..5M", -1 },            { "M", -1 },
    };
    for (const auto& [text, rate] : cases)
        EXPECT_EQ (BandwidthLimit::parseRate (text), rate) << text;
}

TEST (BandwidthLimit, WaitsAddUpToTheLimitAcrossCallersAndNoneWithoutOne)
{
    BandwidthLimit limit;
    EXPECT_EQ (limit.take (1000000), 0.0);

    // Ten readers' megabytes at 10 MB/s: a second in all, whoever reported them.
    limit.setBytesPerSecond (10000000);
    double lastWait = 0;
    for (int reader = 0; reader < 10; ++reader)
        lastWait = limit.take (1000000);
    // Only the last wait matters, because each take queues behind the earlier ones; the tolerance
    // covers time passing during the loop.
    EXPECT_NEAR (lastWait, 1000.0, 100.0);

    limit.setBytesPerSecond (0);
    EXPECT_EQ (limit.take (1000000), 0.0);
}
} // namespace
