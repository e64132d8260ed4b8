// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/IOSToggle.h"

namespace Solvi
{
void IOSToggle::buttonStateChanged()
{
    juce::ToggleButton::buttonStateChanged();
    startMovingTowardsTarget();
}

void IOSToggle::clicked()
{
    juce::ToggleButton::clicked();
    startMovingTowardsTarget();
}

void IOSToggle::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A state set without notification is noticed here, when the new state is drawn.
    if (! isTimerRunning())
        startMovingTowardsTarget();

    juce::ToggleButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void IOSToggle::startMovingTowardsTarget()
{
    const auto target = getToggleState() ? 1.0f : 0.0f;

    if (juce::approximatelyEqual (position, target))
        return;

    // A switch nobody can see jumps, so it is right when it appears.
    if (isShowing())
    {
        startTimerHz (60);
    }
    else
    {
        position = target;
        repaint();
    }
}

void IOSToggle::timerCallback()
{
    const auto target = getToggleState() ? 1.0f : 0.0f;
    position = juce::jlimit (0.0f, 1.0f, position + (target > position ? 0.2f : -0.2f));

    // Five steps of 0.2 do not add up to exactly 1 in floating point.
    if (std::abs (target - position) < 0.01f)
    {
        position = target;
        stopTimer();
    }

    repaint();
}
} // namespace Solvi
