// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The window's backdrop behind the pages: the content colour lit from the top-left corner. */
class GUI_Background final : public juce::Component
{
public:
    GUI_Background();
    void paint (juce::Graphics&) override;

    /** Where, behind `component`, the backdrop is not plain Palette::content, in
        `component`'s coordinates: the lit box and whatever else lies behind it there.
        Nothing when no GUI_Background lies behind it, since then what does is unknown.
        A card laid on the plain colour once copies its picture where it would blend it.
        Asked of a component with few siblings (a page's viewport, not its cards), as each
        level's siblings behind it are looked at. */
    static std::optional<juce::RectangleList<int>> unplainAreaBehind (const juce::Component& component);
};
