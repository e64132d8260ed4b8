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
