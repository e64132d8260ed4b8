// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** An overlay over a whole window while a blocking operation runs: a large turning ring and
    a message. */
class Cover : public juce::Component,
              private juce::Timer
{
public:
    Cover();

    void setMessage (const juce::String& text)  { message = text; repaint(); }
    const juce::String& getMessage() const      { return message; }

    /** The fill behind the ring and the message. */
    void setBackgroundColour (juce::Colour colour)  { backgroundColour = colour; repaint(); }
    void setCornerRadius (float radius)             { cornerRadius = radius; repaint(); }

    /** Only the bottom corners are rounded unless set: the cover usually sits under a title
        bar. One that covers a whole rounded panel rounds all four. */
    void setRoundsTopCorners (bool shouldRound)     { roundsTopCorners = shouldRound; repaint(); }

    /** How often the ring moves on while the cover is visible; 60 times a second unless set. */
    void setRepaintInterval (int milliseconds);

    /** The ring's square, for the cover's current size. */
    juce::Rectangle<int> getSpinnerBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    /** The ring alone: only the arc, thick, in the cover's indicator colour. */
    class Spinner : public juce::Component
    {
    public:
        explicit Spinner (Cover& c) : cover (c) { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override;

    private:
        Cover& cover;
    };

    void timerCallback() override { spinner.repaint(); }

    int repaintIntervalMs = 1000 / 60;
    float cornerRadius = 3.0f;
    bool roundsTopCorners = false;
    juce::Colour indicatorColour { 0xffff8040 };
    juce::Colour backgroundColour { 0xe0404040 };
    juce::String message;
    Spinner spinner { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cover)
};
} // namespace Solvi
