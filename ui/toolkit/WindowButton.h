// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title-bar button (minimise, maximise, close) drawn as a thin outline that lights up its
    background under the mouse. */
class OS_DocumentWindowButton : public juce::Button
{
public:
    /** `toggledShape` is shown while the button is toggled on (a maximised window). */
    OS_DocumentWindowButton (const juce::String& name, juce::Colour overBackground,
                             juce::Path shape, float shapeStroke,
                             juce::Path toggledShape = {}, float toggledStroke = 0.0f);

    /** A button for the framework's kinds: 1 minimise, 2 maximise, 4 close; none otherwise. */
    static std::unique_ptr<OS_DocumentWindowButton> create (int kind);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour overBackground;
    juce::Path shape, toggledShape;
    float shapeStroke, toggledStroke;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OS_DocumentWindowButton)
};
