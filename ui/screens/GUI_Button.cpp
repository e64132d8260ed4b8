// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_Button.h"

#include "ui/toolkit/LookAndFeel.h"

// Paints a rounded background, then the button's text if the icon name is empty, or else the icon,
// which needs the Solvi look and feel. The setters repaint, so a change shows without further
// calls.
GUI_Button::GUI_Button (const juce::String& name, const juce::String& icon)
    : juce::Button (name), iconName (icon)
{
}

void GUI_Button::setColours (juce::Colour newBackground, juce::Colour newForeground)
{
    background = newBackground;
    foreground = newForeground;
    repaint();
}

void GUI_Button::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 4.0f);
    // A second coat deepens a translucent background; an opaque or fully transparent one looks the
    // same as before.
    if (highlighted || down)
        g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (foreground);

    if (iconName.isEmpty())
    {
        g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 15.0f));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        // The icon is at most 20 wide and shrinks with the button: 30 by 16 gives a side of 16.
        const auto side = juce::jmin (20.0f, bounds.getWidth(), bounds.getHeight());
        g.fillPath (solvi->getIconPath (iconName, juce::Rectangle<float> (side, side).withCentre (bounds.getCentre())));
    }
}
