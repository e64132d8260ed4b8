// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SettingsPanel.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Draws the box and title that the settings panels share and places rows inside it. A panel's
// resized builds a RowStack and calls take and skip from top to bottom; the stack keeps the next
// free position and the room left, so the order of calls is the order on screen. A folder row then
// arranges its own labels and buttons within the rectangle it was given. Title and rows share the
// same side margins, so a change to one needs the other.
GUI_SettingsPanel::GUI_SettingsPanel (const juce::String& t, const juce::String& id)
    : title (t)
{
    setName (id);
    setComponentID (id);
}

void GUI_SettingsPanel::paint (juce::Graphics& g)
{
    g.setColour (Palette::separator);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 24.0f));
    // The title shrinks once the panel is lower than 84 and vanishes at 60; jmax keeps the sizes
    // from going negative while the panel has no size yet.
    g.drawText (title, 30, 15, juce::jmax (0, getWidth() - 60), juce::jmax (0, juce::jmin (getHeight() - 60, 24)),
                juce::Justification::centredLeft, true);
}

// The 84 is the 54 above the rows plus 30 below them.
GUI_SettingsPanel::RowStack::RowStack (const juce::Component& panel)
    : area (30, 54, juce::jmax (0, panel.getWidth() - 60), 0),
      remaining (juce::jmax (0, panel.getHeight() - 84))
{
}

juce::Rectangle<int> GUI_SettingsPanel::RowStack::take (int height)
{
    // With 20 left, a request for 24 gets 20 and later ones get rows of height 0.
    const auto taken = juce::jmin (height, remaining);
    remaining -= taken;
    const auto row = area.withHeight (taken);
    area.setY (area.getY() + taken);
    return row;
}

//==============================================================================
GUI_SettingsRow::GUI_SettingsRow (const juce::String& title)
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setBorderSize ({});
    titleLabel.setColour (juce::Label::textColourId, Palette::text);
    titleLabel.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 14.0f));
    pathLabel.setBorderSize ({});
    pathLabel.setFont (Solvi::LookAndFeel::fontFor (*this, 400, 13.0f));
    // A scale of 1 forbids squeezing the text, so a long path is cut short instead.
    pathLabel.setMinimumHorizontalScale (1.0f);

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &pathLabel, &defaultButton, &moveButton })
        addAndMakeVisible (c);
}

void GUI_SettingsRow::showPath (const juce::String& text, juce::Colour colour)
{
    pathLabel.setText (text, juce::dontSendNotification);
    pathLabel.setColour (juce::Label::textColourId, colour);
}

void GUI_SettingsRow::resized()
{
    moveButton.setBounds (getWidth() - 87, 5, 87, 26);
    // In a row 590 wide, "Move" starts at 503 and "Default" at 401, with 15 between them, which
    // leaves the labels 386.
    defaultButton.setBounds (moveButton.getX() - 102, 5, 87, 26);

    // The labels end before the buttons, so that a long path ends in an ellipsis rather
    // than running on beneath them.
    const auto labelWidth = juce::jmax (0, defaultButton.getX() - 15);
    titleLabel.setBounds (0, 0, labelWidth, 17);
    pathLabel.setBounds (0, getHeight() - 17, labelWidth, 17);
}
