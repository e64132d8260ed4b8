// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A panel of the settings page: a dark rounded box with its title at the top left, and
    rows stacked below the title. */
class GUI_SettingsPanel : public juce::Component
{
public:
    /** `id` is the panel's component name and id. */
    GUI_SettingsPanel (const juce::String& title, const juce::String& id);

    const juce::String& getTitle() const noexcept { return title; }

    void paint (juce::Graphics&) override;

protected:
    /** Hands out the panel's rows from the top: each row and each gap gets what it asks
        for, but never more than is left of the panel's room for rows. */
    class RowStack
    {
    public:
        explicit RowStack (const juce::Component& panel);

        juce::Rectangle<int> take (int height);
        void skip (int gap) { take (gap); }

    private:
        juce::Rectangle<int> area;
        int remaining;
    };

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsPanel)
};

//==============================================================================
/** One folder row of the settings page: its title and path one above the other, and the
    "Default" and "Move" buttons at its right. */
class GUI_SettingsRow : public juce::Component
{
public:
    explicit GUI_SettingsRow (const juce::String& title);

    /** Shows the path in the colour; the colour's own opacity is kept. */
    void showPath (const juce::String& text, juce::Colour colour);
    juce::String getShownPath() const { return pathLabel.getText(); }

    juce::TextButton moveButton { "Move" }, defaultButton { "Default" };

    void resized() override;

    static constexpr int height = 35;

protected:
    juce::Label titleLabel, pathLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsRow)
};
