// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/WindowFit.h"

namespace Solvi
{
namespace
{
    /** The start of a span of `length` inside [areaStart, areaEnd), as near to `start` as it
        can be; the area's start when the span is longer than the area. */
    int placeWithin (int start, int length, int areaStart, int areaEnd)
    {
        return juce::jmax (areaStart, juce::jmin (start, areaEnd - length));
    }
} // namespace

std::optional<juce::Rectangle<int>> fitOntoWorkAreas (juce::Rectangle<int> bounds, juce::Point<int> minimumSize,
                                                      const juce::Array<juce::Rectangle<int>>& workAreas)
{
    const juce::Rectangle<int>* best = nullptr;
    juce::int64 bestOverlap = 0;

    for (const auto& area : workAreas)
    {
        if (area.contains (bounds))
            return bounds;

        const auto overlap = area.getIntersection (bounds);
        const auto size = (juce::int64) overlap.getWidth() * overlap.getHeight();
        if (size > bestOverlap)
        {
            best = &area;
            bestOverlap = size;
        }
    }

    if (best == nullptr)
        return std::nullopt;

    const auto width = juce::jmax (minimumSize.x, juce::jmin (bounds.getWidth(), best->getWidth()));
    const auto height = juce::jmax (minimumSize.y, juce::jmin (bounds.getHeight(), best->getHeight()));
    return juce::Rectangle<int> (placeWithin (bounds.getX(), width, best->getX(), best->getRight()),
                                 placeWithin (bounds.getY(), height, best->getY(), best->getBottom()), width, height);
}
} // namespace Solvi
