// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ViewButton.h"

#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Draws a two-part switch on a rounded plate and reports which view is chosen. Both toggles share
// a radio group, so turning one on turns the other off, and the icon button's state alone tells
// the current view.
GUI_ViewButton::Toggle::Toggle (const juce::String& name, const char* i)
    : juce::Button (name), icon (i)
{
    setRadioGroupId (1);
    setClickingTogglesState (true);
}

void GUI_ViewButton::Toggle::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto on = getToggleState();

    if (on)
    {
        g.setColour (Palette::content);
        g.fillRoundedRectangle (bounds, 1.1f);
    }

    g.setColour (on ? Palette::dialogTitle : Palette::dialogTitle.withAlpha (highlighted ? 0.6f : 0.35f));

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.7f;
        g.fillPath (solvi->getIconPath (icon, juce::Rectangle<float> (side, side).withCentre (bounds.getCentre())));
    }
}

GUI_ViewButton::GUI_ViewButton()
    : iconButton ("icon view", Solvi::Icons::iconView),
      listButton ("list view", Solvi::Icons::listView)
{
    setSize (width, height);
    // One toggle has to be on from the start, as the radio group only acts on a change.
    iconButton.setToggleState (true, juce::dontSendNotification);

    for (auto* button : { &iconButton, &listButton })
    {
        button->onClick = [this]
        {
            // Both buttons use this handler; the value comes from the icon button's state, not
            // from the button that called.
            if (onChange != nullptr)
                onChange (iconButton.getToggleState());
        };
        addAndMakeVisible (button);
    }
}

void GUI_ViewButton::paint (juce::Graphics& g)
{
    g.setColour (Palette::sidebar);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void GUI_ViewButton::resized()
{
    auto area = getLocalBounds().reduced (3);
    // At 75 by 26 the inner area is 69 by 20, so each half is 33 wide with a gap of 3 between
    // them.
    const auto half = (area.getWidth() - 3) / 2;
    iconButton.setBounds (area.removeFromLeft (half));
    listButton.setBounds (area.withTrimmedLeft (3));
}
