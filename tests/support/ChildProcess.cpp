// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Solvi::test
{
// Starts a program with its output captured in a file and follows it through one cached wait
// result. Liveness checks, signals and the destructor go through waitForExit(), which stores the
// exit code when it reaps the child. A failed spawn leaves pid at -1, and those calls then do
// nothing.
ChildProcess::ChildProcess (const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment,
                            const juce::File& outputFolder)
    : outputFile (outputFolder.getNonexistentChildFile ("child-output", ".txt", false))
{
    outputFolder.createDirectory();

    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : environment)
        envStrings.push_back (name + "=" + value);

    // These pointers refer into envStrings, so it must be complete first: a later push_back could
    // move the strings.
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto path = outputFile.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Sharing descriptor 1's open file gives both streams one offset, so neither overwrites the
    // other; descriptor 1 must therefore be opened first.
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t child = 0;
    if (posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        pid = child;

    posix_spawn_file_actions_destroy (&actions);
}

ChildProcess::~ChildProcess()
{
    if (isRunning())
    {
        kill (pid, SIGKILL);
        waitForExit (5000);
    }
}

std::optional<int> ChildProcess::waitForExit (int timeoutMs)
{
    // A reaped pid may be reused by the system, so the stored code is returned without another
    // waitpid.
    if (exitCode || pid <= 0)
        return exitCode;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        int status = 0;
        const auto result = waitpid (pid, &status, WNOHANG);

        if (result == pid)
        {
            // An exit with 3 gives 3; death by SIGKILL gives -9.
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            return exitCode;
        }

        if (result < 0 || juce::Time::getMillisecondCounterHiRes() > deadline)
            return std::nullopt;

        juce::Thread::sleep (10);
    }
}

bool ChildProcess::isRunning()
{
    return pid > 0 && ! waitForExit (0);
}

void ChildProcess::sendSignal (int signal)
{
    if (isRunning())
        kill (pid, signal);
}

juce::String ChildProcess::output() const
{
    return outputFile.loadFileAsString();
}

juce::int64 ChildProcess::peakMemory() const
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    // "2048 kB" gives 2097152; without a VmHWM line the text is empty and the result 0.
    return status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue() * 1024;
}

std::string binary (const char* name)
{
    return std::string (SOLVI_BIN_DIR) + "/" + name;
}
} // namespace Solvi::test
