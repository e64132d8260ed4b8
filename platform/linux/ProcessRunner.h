// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** How a program run by `runAndWait` ended. */
struct ProcessOutcome
{
    bool started = false;
    bool exited = false;  // false when a signal ended it
    int exitCode = 0;
};

/** Starts a program with an argument vector (no shell; a name without a slash is looked
    up in PATH), with this process's environment, and waits without time-out for its end.
    With `standardInput` the program reads those bytes as its standard input. */
ProcessOutcome runAndWait (const juce::StringArray& arguments, const juce::MemoryBlock* standardInput = nullptr);

/** Starts the program at `path` with an argument vector (its argv[0] first) and does not
    wait for it. True only once the program runs: unlike fork and exec, a program that
    cannot be executed (missing, on a folder mounted noexec, not a program at all) is
    reported here, with errno telling why. The ended program is reaped in the background. */
bool startProgram (const juce::String& path, const juce::StringArray& arguments);
} // namespace Solvi
