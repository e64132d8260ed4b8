// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessMutex.h"
#include "platform/SingleInstanceLock.h"
#include "support/Sandbox.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Checks two guards that are kept as files: a mutex held until the process ends, and a lock that
// can be entered, left and asked for its holder's name. Each test works in its own Sandbox, whose
// "run" folder is where the mutex file is expected.
TEST (ProcessMutex, ExistsOnceHeldAndOnlyForItsUser)
{
    Solvi::test::Sandbox sandbox;
    const auto name = juce::String ("Solvi_Depot_Mutex");

    EXPECT_FALSE (Solvi::ProcessMutex::isHeld (name));
    EXPECT_TRUE (Solvi::ProcessMutex::holdForProcessLife (name));
    EXPECT_TRUE (Solvi::ProcessMutex::isHeld (name));
    EXPECT_FALSE (Solvi::ProcessMutex::holdForProcessLife (name)) << "a second holder is refused";

    const auto file = Solvi::ProcessMutex::fileFor (name);
    EXPECT_EQ (file.getParentDirectory(), sandbox.root().getChildFile ("run")) << "the user's runtime folder";
    EXPECT_EQ (file.getFileName(), name) << "the name installers look for";

    // Another user's session has a runtime folder of its own: our copy is not running there,
    // and a copy there may run.
    const auto otherSession = sandbox.root().getChildFile ("other user's run");
    otherSession.createDirectory();
    // The folder is looked up afresh at each call: with the variable changed, the same name is
    // free again although this process still holds the first one.
    setenv ("XDG_RUNTIME_DIR", otherSession.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (Solvi::ProcessMutex::isHeld (name));
    EXPECT_TRUE (Solvi::ProcessMutex::holdForProcessLife (name));
}

TEST (SingleInstanceLock, OneHolderAtATimeNamedWhileItHoldsIt)
{
    Solvi::test::Sandbox sandbox;
    // Two objects with one name stand for two copies of the program; the second is refused even
    // within one process.
    Solvi::SingleInstanceLock first ("Solvi_Depot"), second ("Solvi_Depot");

    ASSERT_TRUE (first.tryEnter ("depot"));
    EXPECT_FALSE (second.tryEnter ("Solvi Depot"));
    EXPECT_EQ (Solvi::SingleInstanceLock::holderOf ("Solvi_Depot"), "depot") << "the one that failed wrote nothing";

    first.exit();
    EXPECT_EQ (Solvi::SingleInstanceLock::holderOf ("Solvi_Depot"), "");
    EXPECT_TRUE (second.tryEnter());
    // An unnamed holder and no holder give the same empty answer, so holderOf cannot tell whether
    // the lock is free.
    EXPECT_EQ (Solvi::SingleInstanceLock::holderOf ("Solvi_Depot"), "") << "a holder that gives no name leaves none from before";
}

TEST (SingleInstanceLock, ALockFileThatCannotBeOpenedCountsAsHeld)
{
    if (Solvi::test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root ignores file permissions");

    Solvi::test::Sandbox sandbox;
    const auto file = Solvi::SingleInstanceLock::fileFor ("Solvi_Depot");
    file.getParentDirectory().createDirectory();
    file.create();
    file.setReadOnly (true);

    // Nobody holds this lock: the file exists but is read-only, so tryEnter has to turn the failed
    // opening into a refusal.
    Solvi::SingleInstanceLock lock ("Solvi_Depot");
    EXPECT_FALSE (lock.tryEnter());
}
} // namespace
