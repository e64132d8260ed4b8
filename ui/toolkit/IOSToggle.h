// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A switch whose knob slides between off and on; the look and feel draws it from the
    position. */
class IOSToggle : public juce::ToggleButton,
                  private juce::Timer
{
public:
    IOSToggle() = default;
    explicit IOSToggle (const juce::String& buttonText) : juce::ToggleButton (buttonText) {}

    /** 0 off, 1 on, and the values in between while the knob slides. */
    float getPosition() const noexcept { return position; }

    /** True while the knob is still sliding. */
    bool isMoving() const noexcept     { return isTimerRunning(); }

protected:
    void buttonStateChanged() override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void startMovingTowardsTarget();
    void timerCallback() override;

    float position = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOSToggle)
};
} // namespace Solvi
