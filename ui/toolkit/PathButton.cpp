// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/PathButton.h"

#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
// Paints a button as an icon over an optional rounded background, with colours chosen by toggle
// and hover state. The icon comes by name from Solvi::LookAndFeel or, without a name, from the
// button's own path. That look and feel also decides keyboard focus and the disabled alpha, so the
// change callbacks ask it again.
PathButton::PathButton (const juce::String& name, const juce::String& icon)
    : juce::Button (name), iconName (icon)
{
    updateFocusability();
}

juce::Rectangle<float> PathButton::getIconArea() const
{
    // A 100 by 40 button with margin 0.25 loses 10 on each side: 80 by 20 remains, or 20 by 20 at
    // the left end when square.
    auto bounds = getLocalBounds().toFloat();
    if (square)
        bounds = bounds.withWidth (bounds.getHeight());

    return bounds.reduced (margin * (float) getHeight());
}

juce::Colour PathButton::getIconColour() const
{
    const auto on = getToggleState();
    const auto over = isOver();
    auto colour = findColour (on ? (over ? iconOnOverColourId : iconOnColourId)
                                 : (over ? iconOffOverColourId : iconOffColourId));

    // Hue and alpha stay; the alpha set in enablementChanged() comes on top.
    if (! isEnabled())
        colour = juce::Colour (colour.getHue(), colour.getSaturation() * disabledSaturation,
                               colour.getBrightness() * disabledBrightness, colour.getFloatAlpha());

    return colour;
}

void PathButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto on = getToggleState();
    const auto background = findColour (on ? (shouldDrawButtonAsHighlighted ? backgroundOnOverColourId : backgroundOnColourId)
                                           : (shouldDrawButtonAsHighlighted ? backgroundOffOverColourId : backgroundOffColourId));

    if (! background.isTransparent())
    {
        const auto bounds = getLocalBounds().toFloat();
        // A negative factor is a radius in pixels, a positive one a share of half the height: at
        // height 40, -6 gives 6 and 0.5 gives 10.
        const auto radius = cornerFactor < 0.0f ? std::abs (cornerFactor) : 0.5f * bounds.getHeight() * cornerFactor;
        const auto left = isConnectedOnLeft(), right = isConnectedOnRight();
        const auto top = isConnectedOnTop(), bottom = isConnectedOnBottom();

        juce::Path shape;
        // A corner is rounded only if neither of its edges is connected.
        shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), radius, radius,
                                   ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (background);
        g.fillPath (shape);
    }

    const auto area = getIconArea();
    const auto& name = on && toggledIconName.isNotEmpty() ? toggledIconName : iconName;
    juce::Path icon;

    if (name.isNotEmpty())
    {
        // Under any other look and feel a named icon stays empty.
        if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
            icon = solvi->getIconPath (name, area, iconPlacement);
    }
    else
    {
        // Scales a copy, so `path` keeps its original coordinates for the next paint.
        icon = path;
        icon.applyTransform (icon.getTransformToScaleToFit (area, true));
    }

    g.setColour (getIconColour());

    if (stroke)
        g.strokePath (icon, juce::PathStrokeType (strokeWidth));
    else
        g.fillPath (icon);
}

void PathButton::updateFocusability()
{
    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel());
    setWantsKeyboardFocus (solvi != nullptr && solvi->isKeyboardFocusEnabled());
}

void PathButton::lookAndFeelChanged()
{
    juce::Button::lookAndFeelChanged();
    updateFocusability();
}

void PathButton::parentHierarchyChanged()
{
    juce::Button::parentHierarchyChanged();
    // A new parent can bring a different inherited look and feel.
    updateFocusability();
}

void PathButton::enablementChanged()
{
    juce::Button::enablementChanged();

    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel());
    // Overwrites any alpha set elsewhere.
    setAlpha (isEnabled() || solvi == nullptr ? 1.0f : solvi->getDisabledAlpha());
}
} // namespace Solvi
