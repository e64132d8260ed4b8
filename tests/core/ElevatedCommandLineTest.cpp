// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedCommandLine.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
// Runs a small sh script through runElevatedCommandLine and checks its three kinds of answer: no
// value for arguments that are not meant for it, the script's own exit code when it ran, and 0
// when there is no script to run.
TEST (ElevatedCommandLine, RunsTheScriptAndReturnsItsExitCode)
{
    Solvi::test::Sandbox sandbox;
    const auto script = sandbox.root().getChildFile ("copy dir/copy.sh");
    const auto marker = sandbox.root().getChildFile ("it ran");
    script.getParentDirectory().createDirectory();
    // The marker proves that the script ran, and 3 is a code that a missing script does not give.
    script.replaceWithText ("touch '" + marker.getFullPathName() + "'\nexit 3\n", false, false, "\n");

    EXPECT_FALSE (Solvi::runElevatedCommandLine ({ "--other" }).has_value());
    EXPECT_EQ (Solvi::runElevatedCommandLine ({ "--elevatedfilecopy", script.getFullPathName() }), 3);
    EXPECT_TRUE (marker.existsAsFile());

    // The quoted form a shell would leave, and a script that is not there.
    EXPECT_EQ (Solvi::runElevatedCommandLine ({ "--elevatedfilecopy", script.getFullPathName().quoted() }), 3);
    EXPECT_EQ (Solvi::runElevatedCommandLine ({ "--elevatedfilecopy", "/nonexistent/copy.sh" }), 0);
    EXPECT_EQ (Solvi::runElevatedCommandLine ({ "--elevatedfilecopy" }), 0);
}
} // namespace
