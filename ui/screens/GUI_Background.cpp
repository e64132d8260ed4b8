// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_Background.h"

#include "ui/toolkit/Palette.h"

GUI_Background::GUI_Background()
{
    setInterceptsMouseClicks (false, false);
    // A radial gradient costs a square root per pixel, and every scroll of a page repaints
    // what lies behind it: drawn once, then copied. Being opaque, it is kept without an
    // alpha channel, and copying it needs no blending.
    setOpaque (true);
    setBufferedToImage (true);
    setBounds (168, 0, 548, 548);
}

void GUI_Background::paint (juce::Graphics& g)
{
    g.fillAll (Palette::content);

    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (Palette::gradientCentre, bounds.getTopLeft(),
                                             Palette::content, bounds.getBottomLeft(), true));
    g.fillRect (bounds);
}

std::optional<juce::RectangleList<int>> GUI_Background::unplainAreaBehind (const juce::Component& component)
{
    juce::RectangleList<int> unplain;
    bool found = false;

    // Behind a component lie its ancestors' earlier children; the window that holds a
    // GUI_Background paints the plain colour under the pages, and anything else behind
    // (the account's avatar) counts as not plain where it lies.
    for (auto* child = &component; auto* parent = child->getParentComponent(); child = parent)
    {
        const auto index = parent->getIndexOfChildComponent (child);
        for (int i = 0; i < index; ++i)
        {
            const auto& sibling = *parent->getChildComponent (i);
            if (! sibling.isVisible())
                continue;

            found = found || dynamic_cast<const GUI_Background*> (&sibling) != nullptr;
            unplain.add (component.getLocalArea (parent, sibling.getBounds()));
        }
    }

    if (! found)
        return std::nullopt;
    return unplain;
}
