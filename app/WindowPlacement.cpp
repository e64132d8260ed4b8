// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowPlacement.h"

#include "ui/toolkit/WindowFit.h"

namespace Solvi
{
// Works out the main window's size limits and default size, and adapts a stored window-state
// string to the displays now connected. fitStateOnto() reads the bounds with parseWindowState(),
// has them fitted onto the work areas and writes the four numbers back into the string's tokens;
// if either step yields nothing, so does the whole. No state is kept between calls.
int WindowPlacement::minimumWidth (juce::BorderSize<int> frame)
{
    return minimumContentWidth + frame.getLeftAndRight();
}

juce::Point<int> WindowPlacement::defaultSize (int minWidth, std::optional<juce::Rectangle<int>> workArea)
{
    // A work area 1080 high gives 972, the same as the fallback height.
    const auto height = workArea ? juce::roundToInt (workArea->getHeight() * 0.9) : fallbackHeight;
    return { minWidth, height };
}

std::optional<juce::Rectangle<int>> WindowPlacement::parseWindowState (const juce::String& state)
{
    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings();

    // With "fs 10 20 1200 900" the numbers start at token 1, without "fs" at token 0. An empty
    // state is no problem here: JUCE returns an empty string for an index out of range.
    const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;

    if (tokens.size() < first + 4)
        return std::nullopt;

    // A leading minus is allowed, as a display can lie left of or above the primary one. A lone
    // "-" needs its own test: trimmed it is empty, and containsOnly() accepts an empty string.
    for (int i = first; i < first + 4; ++i)
        if (! tokens[i].trimCharactersAtStart ("-").containsOnly ("0123456789") || tokens[i] == "-")
            return std::nullopt;

    const juce::Rectangle<int> bounds (tokens[first].getIntValue(), tokens[first + 1].getIntValue(),
                                       tokens[first + 2].getIntValue(), tokens[first + 3].getIntValue());

    // A width or height of zero or less is no usable rectangle.
    if (bounds.isEmpty())
        return std::nullopt;

    return bounds;
}

std::optional<juce::String> WindowPlacement::fitStateOnto (const juce::String& state, juce::Point<int> minimumSize,
                                                           const juce::Array<juce::Rectangle<int>>& workAreas)
{
    const auto bounds = parseWindowState (state);
    const auto fitted = bounds ? fitOntoWorkAreas (*bounds, minimumSize, workAreas) : std::nullopt;
    if (! fitted)
        return std::nullopt;

    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings();

    // The same offset as in parseWindowState(), so the new numbers replace exactly the four that
    // were read; "fs" and any tokens after them stay.
    const int first = tokens[0].startsWithIgnoreCase ("fs") ? 1 : 0;
    const int coordinates[] = { fitted->getX(), fitted->getY(), fitted->getWidth(), fitted->getHeight() };
    for (int i = 0; i < 4; ++i)
        tokens.set (first + i, juce::String (coordinates[i]));

    return tokens.joinIntoString (" ");
}

juce::Array<juce::Rectangle<int>> WindowPlacement::currentWorkAreas()
{
    juce::Array<juce::Rectangle<int>> areas;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add (display.userArea);

    return areas;
}

std::optional<juce::Rectangle<int>> WindowPlacement::primaryWorkArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return std::nullopt;
}
} // namespace Solvi
