// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A thin rounded bar: green up to the fraction, the track colour after it. */
class GUI_ProgressBar final : public juce::Component
{
public:
    GUI_ProgressBar();

    void setTrackColour (juce::Colour colour)       { track = colour; repaint(); }
    void setFraction (double newFraction);
    double getFraction() const noexcept             { return fraction; }

    void paint (juce::Graphics&) override;

private:
    juce::Colour track { 0x00000000 };
    double fraction = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ProgressBar)
};
