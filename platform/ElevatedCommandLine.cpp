// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedCommandLine.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

// Finds the script named after "--elevatedfilecopy", runs it with /bin/sh in a child process and
// waits to turn the child's end into an exit code.
extern char** environ;

namespace Solvi
{
std::optional<int> runElevatedCommandLine (const juce::StringArray& arguments)
{
    const auto index = arguments.indexOf ("--elevatedfilecopy");

    if (index < 0)
        return std::nullopt;

    // The argument arrives as one argv entry; quotes survive only when a shell added them.
    const auto script = juce::File (arguments[index + 1].unquoted());

    if (arguments[index + 1].isEmpty() || ! script.existsAsFile())
        return 0;

    const auto path = script.getFullPathName().toStdString();
    char shell[] = "/bin/sh";
    char* const argv[] = { shell, const_cast<char*> (path.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawn (&child, shell, nullptr, nullptr, argv, environ) != 0)
        return 1;

    int status = 0;
    // A signal handled during the wait makes waitpid fail with EINTR while the child still runs,
    // so that error alone repeats the wait.
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return 1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
} // namespace Solvi
