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

    float cornerRadius = 3.0f;
    juce::Colour indicatorColour { 0xffff8040 };
    juce::Colour backgroundColour { 0xe0404040 };
    juce::String message;
    Spinner spinner { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cover)
};
} // namespace Solvi
