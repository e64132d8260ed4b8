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
    up in PATH), with this process's environment, and waits without time-out for its end. */
ProcessOutcome runAndWait (const juce::StringArray& arguments);
} // namespace Solvi
