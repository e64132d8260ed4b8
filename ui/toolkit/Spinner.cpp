// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/Spinner.h"

namespace Solvi
{
// Draws a busy animation whose state is computed from the clock alone, so no frame depends on the
// one before. The timer merely asks for repaints while the component is showing; paint() reads the
// phase and picks the bar or the ring by shape. For the ring, arcAt() gives the arc's ends and
// arcPath() adds the turn.
Spinner::Spinner()
{
    setColour (indicatorColourId, juce::Colour (0xffff8040));
    setColour (trackColourId, juce::Colour (0xdd000000));
    setInterceptsMouseClicks (false, false);
}

Spinner::Arc Spinner::arcAt (float o)
{
    // The pieces meet: at 90 both formulas end the arc at 112.5, and at 180 both give 180 to
    // 517.5. The arc keeps 22.5 degrees, grows to 337.5, then shrinks back.
    const auto t = o / 360.0f;

    if (t < 0.25f)
        return { o, o + 22.5f };

    if (t < 0.5f)
        return { o, 4.5f * o - 292.5f };

    return { 2.75f * o - 315.0f, o + 337.5f };
}

float Spinner::currentPhase()
{
    return (float) ((juce::Time::getMillisecondCounter() / 10) % 360);
}

juce::Path Spinner::arcPath (juce::Rectangle<float> area, float phase)
{
    const auto arc = arcAt (phase);
    juce::Path path;
    path.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() * 0.5f, area.getHeight() * 0.5f,
                        0.0f, juce::degreesToRadians (arc.from), juce::degreesToRadians (arc.to), true);
    // At phase 360 the arc starts at 675 and the turn is 405, together three full circles, so the
    // wrap to 0 does not jump.
    path.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (1.125f * phase),
                                                          area.getCentreX(), area.getCentreY()));
    return path;
}

void Spinner::paint (juce::Graphics& g)
{
    // Half the stroke lies outside the path, so this inset keeps it within the bounds.
    const auto area = getLocalBounds().toFloat().reduced (lineThickness * 0.5f);
    const auto phase = currentPhase();
    const auto track = findColour (trackColourId);
    const auto indicator = findColour (indicatorColourId);

    if (area.getWidth() >= 2.0f * area.getHeight())
    {
        const juce::PathStrokeType stroke (lineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto y = area.getCentreY();
        juce::Path line;
        line.startNewSubPath (area.getX(), y);
        line.lineTo (area.getRight(), y);
        g.setColour (track);
        g.strokePath (line, stroke);

        juce::Path filled;
        filled.startNewSubPath (area.getX(), y);
        filled.lineTo (area.getX() + phase / 360.0f * area.getWidth(), y);
        g.setColour (indicator);
        g.strokePath (filled, stroke);
        return;
    }

    const juce::PathStrokeType stroke (lineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path ring;
    ring.addEllipse (area);
    g.setColour (track);
    g.strokePath (ring, stroke);
    g.setColour (indicator);
    g.strokePath (arcPath (area, phase), stroke);
}

void Spinner::updateTimer()
{
    if (isShowing())
        startTimerHz (60);
    else
        stopTimer();
}

void Spinner::visibilityChanged()       { updateTimer(); }
void Spinner::parentHierarchyChanged()  { updateTimer(); }
} // namespace Solvi
