// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace Solvi
{
/** Where a window of `bounds` goes so that a person can reach all of it: unchanged when it
    lies wholly inside one of `workAreas`; else inside the area it overlaps most, shrunk no
    further than `minimumSize` and moved in. A window larger than that area even at its
    minimum keeps its top-left corner, and so its title bar, on it. None when the window
    overlaps no area at all (its display has gone): where it goes then is the caller's. */
std::optional<juce::Rectangle<int>> fitOntoWorkAreas (juce::Rectangle<int> bounds, juce::Point<int> minimumSize,
                                                      const juce::Array<juce::Rectangle<int>>& workAreas);
} // namespace Solvi
