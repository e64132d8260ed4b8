// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat rounded button with either a text or an icon, both in its foreground colour; its
    background is painted twice while the mouse is over it or down on it. */
class GUI_Button : public juce::Button
{
public:
    explicit GUI_Button (const juce::String& name, const juce::String& iconName = {});

    void setColours (juce::Colour background, juce::Colour foreground);
    void setIconName (const juce::String& name)     { iconName = name; repaint(); }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String iconName;
    juce::Colour background { juce::Colours::transparentBlack }, foreground { 0xff94aac2 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_Button)
};
