// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_DownloadButton.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace
{
/** A disabled button keeps hue and saturation at 0.375 of the brightness. */
juce::Colour dimmed (juce::Colour colour)
{
    return colour.withMultipliedBrightness (0.375f);
}
} // namespace

GUI_DownloadButton::GUI_DownloadButton (const juce::String& label)
    : juce::Button (label)
{
    setButtonText (label);
}

void GUI_DownloadButton::setIconName (const juce::String& name, std::optional<juce::Colour> colour)
{
    // Without a colour the icon takes the text's colour at paint time, and so dims or turns green
    // with it.
    iconName = name;
    iconColour = colour;
    repaint();
}

void GUI_DownloadButton::setProgress (double fraction)
{
    // Repeated reports of the same value cost no repaint.
    if (fraction == progress)
        return;

    progress = fraction;
    repaint();
}

void GUI_DownloadButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto enabled = isEnabled();

    // Hovering or pressing thins the fill from 0.5 to 0.2; a disabled button stays at 0.5 and is
    // dimmed instead.
    auto background = Palette::header.withAlpha (enabled && (highlighted || down) ? 0.2f : 0.5f);
    g.setColour (enabled ? background : dimmed (background));
    g.fillRoundedRectangle (bounds, 6.0f);

    auto textColour = enabled ? Palette::text : dimmed (Palette::text);

    if (progress > 0.0 && progress < 1.0)
    {
        g.setColour (Palette::green.withAlpha (0.1f));
        g.fillRoundedRectangle (bounds, 6.0f);
        {
            juce::Graphics::ScopedSaveState state (g);
            // Clipping the full shape keeps the rounded left corners and gives the fill a straight
            // edge: 200 pixels at 0.337 show 67.
            g.reduceClipRegion (0, 0, juce::jmax (0, (int) std::floor (getWidth() * progress)), getHeight());
            g.setColour (Palette::green.withAlpha (0.3f));
            g.fillRoundedRectangle (bounds, 6.0f);
        }
        // This replaces the dimmed colour too, so a disabled button also shows green text while it
        // downloads.
        textColour = Palette::green;
    }

    g.setColour (textColour);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 14.0f));
    // The text ends 30 pixels before the right edge, just where the 20 pixel icon begins.
    g.drawText (getButtonText(), juce::Rectangle<float> (10.0f, bounds.getHeight() / 2 - 10.0f, bounds.getWidth() - 40.0f, 20.0f),
                juce::Justification::centredLeft, true);

    // Icon paths come from Solvi::LookAndFeel, so under another look the button shows its text
    // alone.
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()); solvi != nullptr && iconName.isNotEmpty())
    {
        g.setColour (iconColour.value_or (textColour));
        g.fillPath (solvi->getIconPath (iconName, { bounds.getWidth() - 30.0f, bounds.getHeight() / 2 - 10.0f, 20.0f, 20.0f }));
    }
}
