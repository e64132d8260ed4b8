// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/LookAndFeel.h"

/** The application's theme: the maker's dark theme re-coloured, with its own window frame,
    title bar and buttons, progress bar, switch and dialog visuals. */
class GUI_LookAndFeel : public Solvi::LookAndFeel
{
public:
    GUI_LookAndFeel();

    bool isKeyboardFocusEnabled() override { return true; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawCornerResizer (juce::Graphics&, int, int, bool, bool) override {}
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;

    void drawModalBackground (juce::Graphics&, Solvi::Modal&) override;
    void drawModalButton (juce::Graphics&, juce::Button&, Solvi::Modal&,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The name in the title of the one window whose title bar this theme draws. */
    static constexpr const char* mainWindowTitle = "Solvi Depot";

    /** True for "Solvi Depot" alone or followed by a blank and a version. */
    static bool isMainWindowTitle (const juce::String& title);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_LookAndFeel)
};
