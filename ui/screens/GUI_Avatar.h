// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The round button at the top right with the user's picture; its click opens the user menu. */
class GUI_Avatar final : public juce::Button
{
public:
    GUI_Avatar();

    /** Reads the picture the server session stored; without one the button shows a figure. */
    void loadAvatar (const juce::File& pictureFile);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    /** Draws the two images from the picture at this pixel scale, unless they are. */
    void prepareImages (float scale);

    std::unique_ptr<juce::Drawable> picture;
    juce::Image normal, highlighted;
    float imageScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_Avatar)
};
