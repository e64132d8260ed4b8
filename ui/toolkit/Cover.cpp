// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/Cover.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Spinner.h"

namespace Solvi
{
// The cover paints the fill and the message, and a child component paints the ring, so each timer
// tick has to invalidate only the ring's square.
Cover::Cover()
{
    addAndMakeVisible (spinner);
}

juce::Rectangle<int> Cover::getSpinnerBounds() const
{
    // At 800 by 600 the side is 360 and the square sits at (220, 80), leaving 160 pixels below it
    // for the message. At 240 pixels or less either way the side is 0.
    const auto side = juce::jmax (0, juce::jmin (getWidth() - 240, getHeight() - 240));
    const juce::Rectangle<int> area (120, 80, juce::jmax (0, getWidth() - 240), juce::jmax (0, getHeight() - 240));
    return area.withSizeKeepingCentre (side, side);
}

void Cover::resized()
{
    spinner.setBounds (getSpinnerBounds());
}

void Cover::setRepaintInterval (int milliseconds)
{
    // Going through visibilityChanged() gives a running timer the new interval at once and keeps a
    // hidden cover's timer stopped.
    repaintIntervalMs = juce::jmax (1, milliseconds);
    visibilityChanged();
}

void Cover::visibilityChanged()
{
    if (isVisible())
        startTimer (repaintIntervalMs);
    else
        stopTimer();
}

void Cover::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                               cornerRadius, cornerRadius, roundsTopCorners, roundsTopCorners, true, true);
    g.setColour (backgroundColour);
    g.fillPath (shape);

    auto font = juce::Font (24.0f);
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        font = solvi->getFont (500, 24.0f);

    const auto lineWidth = juce::jmax (1, getWidth() - 160);
    juce::GlyphArrangement lines;
    // The y value is the first line's baseline, 80 pixels above the bottom edge; further lines
    // wrap below it.
    lines.addJustifiedText (font, message, 80.0f, (float) getHeight() - 80.0f, (float) lineWidth,
                            juce::Justification::horizontallyCentred);
    g.setColour (indicatorColour);
    lines.draw (g);
}

void Cover::Spinner::paint (juce::Graphics& g)
{
    // Half of the 30-pixel stroke falls outside its path, so the inset of 15 keeps the ring from
    // being clipped.
    const auto area = getLocalBounds().toFloat().reduced (15.0f);
    if (area.isEmpty())
        return;

    g.setColour (cover.indicatorColour);
    g.strokePath (Solvi::Spinner::arcPath (area, Solvi::Spinner::currentPhase()),
                  juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace Solvi
