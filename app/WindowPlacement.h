// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Solvi
{
/** Size and position rules of the main window. */
struct WindowPlacement
{
    /** The narrowest the content may be. */
    static constexpr int minimumContentWidth = 1113;
    static constexpr int minimumHeight = 600;
    static constexpr int maximumSize = 10000;

    /** Height when no primary display is known. */
    static constexpr int fallbackHeight = 972;

    /** The minimum content width plus the frame's left and right borders. */
    static int minimumWidth (juce::BorderSize<int> frame);

    /** The minimum width, and 90 % of the primary display's work area in height. */
    static juce::Point<int> defaultSize (int minimumWidth, std::optional<juce::Rectangle<int>> primaryWorkArea);

    /** The non-full-screen bounds of a window-state string ("fs" first when full screen,
        then left, top, width and height); nothing when it does not describe a rectangle. */
    static std::optional<juce::Rectangle<int>> parseWindowState (const juce::String& state);

    /** The window-state string with its bounds brought onto the work areas as
        fitOntoWorkAreas does, whatever else it holds (full screen, the frame) kept;
        nothing when it describes no rectangle or the window overlaps no work area. */
    static std::optional<juce::String> fitStateOnto (const juce::String& state, juce::Point<int> minimumSize,
                                                     const juce::Array<juce::Rectangle<int>>& workAreas);

    /** The work areas of every display now connected. */
    static juce::Array<juce::Rectangle<int>> currentWorkAreas();

    /** The primary display's work area, when there is a primary display. */
    static std::optional<juce::Rectangle<int>> primaryWorkArea();
};
} // namespace Solvi
