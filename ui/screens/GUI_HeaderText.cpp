// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_HeaderText.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Draws one line of text, left-aligned and centred in height, and lets mouse clicks through to
// whatever lies beneath.
GUI_HeaderText::GUI_HeaderText (const juce::String& t)
    : text (t)
{
    setInterceptsMouseClicks (false, false);
}

void GUI_HeaderText::paint (juce::Graphics& g)
{
    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 40.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
}
