// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's backdrop behind the pages: the content colour lit from the top-left corner. */
class GUI_Background final : public juce::Component
{
public:
    GUI_Background();
    void paint (juce::Graphics&) override;
};
