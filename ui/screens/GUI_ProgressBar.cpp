// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ProgressBar.h"

// Shows a fraction as a rounded bar that lets mouse clicks through to whatever lies beneath;
// setFraction() clamps and stores the value, and paint() scales it to the width.
GUI_ProgressBar::GUI_ProgressBar()
{
    setInterceptsMouseClicks (false, false);
}

void GUI_ProgressBar::setFraction (double newFraction)
{
    newFraction = juce::jlimit (0.0, 1.0, newFraction);
    // Progress is reported often, so an unchanged value costs no repaint.
    if (newFraction == fraction)
        return;

    fraction = newFraction;
    repaint();
}

void GUI_ProgressBar::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = bounds.getHeight() * 0.5f;
    const auto filled = (float) fraction * bounds.getWidth();

    juce::Path outline;
    outline.addRoundedRectangle (bounds, radius);
    // The track is filled with square corners; this clip rounds them.
    g.reduceClipRegion (outline);

    g.setColour (track);
    g.fillRect (bounds.withTrimmedLeft (filled));
    g.setColour (juce::Colour (0xff00e789));
    g.fillRoundedRectangle (bounds.withWidth (filled), radius);
}
