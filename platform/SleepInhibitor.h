// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemBus.h"

#include <functional>

namespace Solvi
{
/** A logind "sleep" inhibitor in delay mode, and logind's word that the machine goes to
    sleep and wakes again (PrepareForSleep).

    While a reason is set, the program holds the descriptor logind's Inhibit returned:
    the machine still sleeps, but waits for the program first. When the machine is about
    to sleep the descriptor is closed at once, so that it does not wait longer than it has
    to; after the wake it is taken again. A new reason takes a new inhibitor before the
    old one is closed, so the machine is never left unguarded in between.

    `onSleep` runs on the bus thread with true before the sleep and false after the
    wake. Without a bus or logind nothing is held and `onProblem` is told once. */
class SleepInhibitor
{
public:
    SleepInhibitor (SystemBus& bus, juce::String who, std::function<void (bool goingToSleep)> onSleep,
                    std::function<void (const juce::String&)> onProblem);

    /** Releases the inhibitor and stops listening; waits for the bus thread to do so. */
    ~SleepInhibitor();

    /** Holds an inhibitor with this reason, or releases it when `why` is empty. Any thread. */
    void setReason (const juce::String& why);

private:
    class State;
    SystemBus& bus;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (SleepInhibitor)
};
} // namespace Solvi
