// SPDX-License-Identifier: GPL-3.0-or-later
// These tests talk to a session bus of their own: the program starts itself again under
// dbus-run-session, so no desktop's notification server is ever reached and the bus ends
// with the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    if (std::getenv ("SOLVI_PRIVATE_BUS") == nullptr)
    {
        setenv ("SOLVI_PRIVATE_BUS", "1", 1);

        std::vector<char*> arguments { const_cast<char*> ("dbus-run-session"), const_cast<char*> ("--") };
        arguments.insert (arguments.end(), argv, argv + argc);
        arguments.push_back (nullptr);
        execvp (arguments[0], arguments.data());

        perror ("dbus-run-session");
        return 1;
    }

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
