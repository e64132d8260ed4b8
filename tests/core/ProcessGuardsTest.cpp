// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessMutex.h"
#include "platform/SingleInstanceLock.h"
#include "support/Sandbox.h"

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

TEST (SingleInstanceLock, OneHolderAtATime)
{
    Solvi::test::Sandbox sandbox;
    Solvi::SingleInstanceLock first ("Solvi_Depot"), second ("Solvi_Depot");

    ASSERT_TRUE (first.tryEnter());
    EXPECT_FALSE (second.tryEnter());

    first.exit();
    EXPECT_TRUE (second.tryEnter());
}

TEST (SingleInstanceLock, ALockFileThatCannotBeOpenedCountsAsHeld)
{
    if (Solvi::test::runningAsRoot())
        GTEST_SKIP() << "root ignores file permissions";

    Solvi::test::Sandbox sandbox;
    const auto file = Solvi::SingleInstanceLock::fileFor ("Solvi_Depot");
    file.getParentDirectory().createDirectory();
    file.create();
    file.setReadOnly (true);

    Solvi::SingleInstanceLock lock ("Solvi_Depot");
    EXPECT_FALSE (lock.tryEnter());
}
} // namespace
