// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Two toggles side by side, "icon view" and "list view"; exactly one is on. */
class GUI_ViewButton final : public juce::Component
{
public:
    static constexpr int width = 75, height = 26;

    GUI_ViewButton();

    /** Told true for the icon view, false for the list view, when the user switches. */
    std::function<void (bool iconView)> onChange;

    bool isIconView() const noexcept                { return iconButton.getToggleState(); }
    juce::Button& getIconButton() noexcept          { return iconButton; }
    juce::Button& getListButton() noexcept          { return listButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class Toggle : public juce::Button
    {
    public:
        Toggle (const juce::String& name, const char* icon);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        const char* icon;
    };

    Toggle iconButton, listButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ViewButton)
};
