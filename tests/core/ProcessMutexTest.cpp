// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessMutex.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProcessMutex, ExistsOnceHeld)
{
    // A name of this test run only, so parallel runs do not meet.
    const auto name = "Solvi_Test_Mutex_" + juce::String (juce::Random::getSystemRandom().nextInt64());

    EXPECT_FALSE (Solvi::ProcessMutex::isHeld (name));
    EXPECT_TRUE (Solvi::ProcessMutex::holdForProcessLife (name));
    EXPECT_TRUE (Solvi::ProcessMutex::isHeld (name));
    EXPECT_FALSE (Solvi::ProcessMutex::holdForProcessLife (name)) << "a second holder is refused";
}
} // namespace
