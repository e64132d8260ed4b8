// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ProcessRunner.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace Solvi
{
ProcessOutcome runAndWait (const juce::StringArray& arguments)
{
    ProcessOutcome outcome;

    if (arguments.isEmpty())
        return outcome;

    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    pid_t child = 0;
    if (posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return outcome;

    outcome.started = true;

    int status = 0;
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return outcome;

    outcome.exited = WIFEXITED (status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS (status) : 0;
    return outcome;
}
} // namespace Solvi
