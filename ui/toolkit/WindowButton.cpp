// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/WindowButton.h"

// Draws title-bar buttons from outlines given in unit coordinates, so one shape serves all button
// sizes. create() maps a framework button kind to its outline, stroke width and hover colour.
// paintButton() then chooses the plain or toggled outline, scales it to the button's height and
// centres it by its real bounds, which may reach outside the unit square.
OS_DocumentWindowButton::OS_DocumentWindowButton (const juce::String& name, juce::Colour over,
                                                  juce::Path s, float stroke, juce::Path toggled, float toggledWidth)
    : juce::Button (name), overBackground (over), shape (std::move (s)), toggledShape (std::move (toggled)),
      shapeStroke (stroke), toggledStroke (toggledWidth)
{
}

std::unique_ptr<OS_DocumentWindowButton> OS_DocumentWindowButton::create (int kind)
{
    const auto faint = juce::Colours::white.withAlpha (0.2f);

    switch (kind)
    {
        case juce::DocumentWindow::minimiseButton:
        {
            juce::Path line;
            line.startNewSubPath (0.0f, 0.5f);
            line.lineTo (1.0f, 0.5f);
            return std::make_unique<OS_DocumentWindowButton> ("minimise", faint, line, 0.12f);
        }

        case juce::DocumentWindow::maximiseButton:
        {
            juce::Path square;
            square.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);

            // Restore: the square with a second frame peeking out behind it.
            auto restore = square;
            // The second frame runs up to -0.3 and right to 1.3, so the combined outline is
            // centred on (0.65, 0.35) instead of (0.5, 0.5).
            restore.startNewSubPath (0.3f, 0.0f);
            restore.lineTo (0.3f, -0.3f);
            restore.lineTo (1.3f, -0.3f);
            restore.lineTo (1.3f, 0.7f);
            restore.lineTo (1.0f, 0.7f);
            return std::make_unique<OS_DocumentWindowButton> ("maximise", faint, square, 0.12f, restore, 0.156f);
        }

        case juce::DocumentWindow::closeButton:
        {
            juce::Path cross;
            cross.startNewSubPath (0.0f, 0.0f);
            cross.lineTo (1.0f, 1.0f);
            cross.startNewSubPath (1.0f, 0.0f);
            cross.lineTo (0.0f, 1.0f);
            return std::make_unique<OS_DocumentWindowButton> ("close", juce::Colour (0xffff0000), cross, 0.12f);
        }

        default:
            // An unknown kind gives null, which the caller has to expect.
            return {};
    }
}

void OS_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    // One factor dims background and outline alike: a pressed or disabled button with the faint
    // background gets 0.2 × 0.6 = 0.12 alpha.
    const auto alpha = isEnabled() && ! shouldDrawButtonAsDown ? 1.0f : 0.6f;

    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (overBackground.withMultipliedAlpha (alpha));
        g.fillRect (getLocalBounds());
    }

    // A button made without a toggled shape keeps its plain one when toggled on.
    const auto toggled = getToggleState() && ! toggledShape.isEmpty();
    const auto& outline = toggled ? toggledShape : shape;
    const auto stroke = toggled ? toggledStroke : shapeStroke;

    // The shapes live in a unit square; the stroke width scales with them.
    const auto side = 0.34f * (float) getHeight();
    const auto box = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
    const auto bounds = outline.getBounds();
    // Scales and places the unit square, then shifts by the outline's offset from its middle. With
    // a side of 10 the restore shape moves 1.5 left and 1.5 down, while the minimise line, already
    // centred, stays put.
    const auto transform = juce::AffineTransform::scale (side).translated (box.getX(), box.getY())
                               .followedBy (juce::AffineTransform::translation (
                                   -(bounds.getCentreX() - 0.5f) * side, -(bounds.getCentreY() - 0.5f) * side));

    g.setColour (juce::Colours::white.withAlpha (alpha));
    // JUCE transforms the path before stroking it, so the transform does not widen the stroke and
    // `side` must be multiplied in here.
    g.strokePath (outline, juce::PathStrokeType (stroke * side), transform);
}
