// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Solvi::test
{
/** A program started with an argument vector and its own environment; its standard
    output and error go to files so that a test can read what it printed. Killed when
    the object goes. */
class ChildProcess
{
public:
    ChildProcess (const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment,
                  const juce::File& outputFolder);
    ~ChildProcess();

    bool started() const noexcept { return pid > 0; }

    /** The most memory the program has held so far (VmHWM), in bytes; 0 once it ended. */
    juce::int64 peakMemory() const;

    /** Waits up to `timeoutMs` for the exit; the exit code, or nothing when it still runs
        (or was killed by a signal: then -signal). */
    std::optional<int> waitForExit (int timeoutMs);

    bool isRunning();

    void sendSignal (int signal);

    /** Everything written to standard output and standard error so far. */
    juce::String output() const;

private:
    int pid = -1;
    std::optional<int> exitCode;
    juce::File outputFile;
};

/** The path of one of the project's executables. */
std::string binary (const char* name);
} // namespace Solvi::test
