// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/DocumentStyle.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace Solvi
{
// Starts from the viewer's default style and overrides colours, sizes and spacing, so a field not
// set here keeps its default.
MarkdownViewerComponent::Style documentStyle (juce::LookAndFeel& lookAndFeel)
{
    MarkdownViewerComponent::Style style;
    style.textColour = style.h3Colour = juce::Colours::white;
    style.h1Colour = juce::Colour (0xff57c6f6);
    style.h2Colour = Palette::text.withMultipliedAlpha (0.7f);
    style.ruleColour = Palette::text.withMultipliedAlpha (0.5f);

    // Only the application's own look and feel offers getFont; with a different one the style
    // keeps its default font and the sizes below still apply.
    if (auto* solvi = dynamic_cast<LookAndFeel*> (&lookAndFeel))
        style.font = solvi->getFont (16.0f);

    style.textHeight = 18.0f;
    style.h1Height = 30.0f;
    style.h2Height = style.h3Height = 16.0f;
    style.h1SpaceAbove = style.h2SpaceAbove = style.h3SpaceAbove = 0.0f;
    style.h1SpaceBelow = 0.0f;
    style.cornerRadius = 8.0f;
    return style;
}
} // namespace Solvi
