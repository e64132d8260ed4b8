// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A page's large title: one line, shortened with an ellipsis when it does not fit. */
class GUI_HeaderText final : public juce::Component
{
public:
    explicit GUI_HeaderText (const juce::String& text);

    void setText (const juce::String& newText)      { text = newText; repaint(); }
    const juce::String& getText() const noexcept    { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_HeaderText)
};
