// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TransferTexts.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::TransferTexts;

// Checks the texts shown during a transfer, first the plain conversions and then two objects that
// remember earlier samples. Speeds go in as MB/s to the plain function but as bytes per second to
// Speed::update. For the two objects the order of calls is part of the test, since each result
// depends on the ones before.
TEST (TransferTexts, SpeedPercentAndDurationTexts)
{
    EXPECT_EQ (TransferTexts::speed (0.0123), "12 KB/s");
    EXPECT_EQ (TransferTexts::speed (0.005), "5.0 KB/s");
    EXPECT_EQ (TransferTexts::speed (12.6), "13 MB/s");
    EXPECT_EQ (TransferTexts::speed (1.26), "1.3 MB/s");
    EXPECT_EQ (TransferTexts::speed (0.0009), "-");

    // Percentages are cut and not rounded: 45.67 gives 45.6, so 100.0% appears only at the end.
    EXPECT_EQ (TransferTexts::percent (0.4567), "45.6%");
    EXPECT_EQ (TransferTexts::percent (1.0), "100.0%");
    EXPECT_EQ (TransferTexts::bytes (1234567), "1.23 MB");

    // Minutes are cut to whole ones but never fall below 1, so 50 and 90 seconds read the same.
    const std::pair<double, const char*> durations[] = {{50, "1 minute"},
                                                        {90, "1 minute"},
                                                        {150, "2 minutes"},
                                                        {3700, "1 hour 1 minute"},
                                                        {7500, "2 hour 5 minutes"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ (TransferTexts::duration (seconds), text) << seconds;
}

TEST (TransferTexts, RemainingTimeWaitsThenClimbsFromZero)
{
    TransferTexts::RemainingTime remaining;
    EXPECT_EQ (remaining.update (4.9, 1000, 500), "...") << "the first five seconds";
    EXPECT_EQ (remaining.update (10, 1000, 1000), "---");
    EXPECT_EQ (remaining.update (10, 1000, 500), "< 1 min");
    EXPECT_EQ (remaining.update (10, 100000000, 1), "...") << "a day or more";

    // 6000 s left at the rate so far: shown at 2 % of it first (120 s), then rising.
    EXPECT_EQ (remaining.update (100, 61000, 1000), "2 minutes");
    // The arguments are the same as before, so the higher value comes from the state kept in the
    // object.
    EXPECT_EQ (remaining.update (100, 61000, 1000), "3 minutes");
}

TEST (TransferTexts, SpeedIsSmoothedAndReset)
{
    TransferTexts::Speed speed;
    EXPECT_EQ (speed.update (2000000), "2.0 MB/s") << "the first sample is taken as it is";
    // The rate has doubled but the text moves by only 0.1, because a new sample has little weight.
    EXPECT_EQ (speed.update (4000000), "2.1 MB/s");
    EXPECT_EQ (speed.reset(), "-");
    EXPECT_EQ (speed.update (500000), "500 KB/s");
}
} // namespace
