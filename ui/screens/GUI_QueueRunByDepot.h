// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the window shows while `depot`, run from a terminal (`depot resume` on a machine
    one also sits at), holds the per-user lock and works on the queue: the queue as depot
    writes it, read again every second, and who runs it. Nothing here changes it; the
    window takes over once depot ends (see DepotApplication). */
class GUI_QueueRunByDepot final : public juce::Component,
                                  private juce::Timer
{
public:
    GUI_QueueRunByDepot();

    static constexpr const char* runningText = "depot is running this queue; Solvi Depot takes over when it ends.";

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
    void readQueue();

    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_QueueRunByDepot)
};
