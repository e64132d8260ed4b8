// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A busy indicator: a bar that fills from the left when the component is wide, otherwise a
    ring with an arc that grows, shrinks and turns. */
class Spinner : public juce::Component,
                private juce::Timer
{
public:
    enum ColourIds
    {
        indicatorColourId = 0x3005400,
        trackColourId = 0x3005401
    };

    /** The arc of the ring at phase `o` (0..360): start and end angles in degrees, 0 at the
        top, clockwise, before the ring is turned by 1.125 × o. */
    struct Arc
    {
        float from, to;
    };

    Spinner();

    static Arc arcAt (float phase);

    /** The phase now: one cycle of 360 every 3.6 seconds. */
    static float currentPhase();

    /** The arc's outline on the ellipse `area` at `phase`, turned about its centre. */
    static juce::Path arcPath (juce::Rectangle<float> area, float phase);

    void setLineThickness (float thickness)     { lineThickness = thickness; repaint(); }

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void updateTimer();
    void timerCallback() override { repaint(); }

    float lineThickness = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};
} // namespace Solvi
