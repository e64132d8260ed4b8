// SPDX-License-Identifier: GPL-3.0-or-later
// The theme itself: its colour table, the Inter typefaces by weight, fonts, icons and wrapped
// text. Its drawing of controls and of what floats over the window has files of its own.
#include "ui/toolkit/LookAndFeel.h"

#include "SolviResources.h"
#include "ui/toolkit/FocusHighlighter.h"
#include "ui/toolkit/IconCache.h"
#include "ui/toolkit/PathButton.h"

namespace Solvi
{
namespace
{
    // Colours are written as 0xAARRGGBB, so the leading ff makes these four opaque. The
    // translucent shades in the constructor repeat the digits with another alpha: 0x80f5f5f5 is
    // `light` at about half opacity.
    const juce::Colour base { 0xff212a30 };
    const juce::Colour light { 0xfff5f5f5 };
    const juce::Colour cornflower { 0xff6495ed };
    const juce::Colour aliceBlue { 0xfff0f8ff };

    // The code editor's colour ids; its module is not part of this build, its colours are.
    enum CodeEditorColourIds
    {
        // Colours are stored and looked up by number alone, so these values have to equal the ids
        // that the framework's code editor uses. A changed digit would leave the editor on its
        // default colour.
        codeEditorBackgroundColourId = 0x1004500,
        codeEditorHighlightColourId = 0x1004502,
        codeEditorDefaultTextColourId = 0x1004503,
        codeEditorLineNumberBackgroundColourId = 0x1004504,
        codeEditorLineNumberTextColourId = 0x1004505
    };
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    // Each weight becomes a key for exact lookup. Weight 400 matters beyond its own use, because
    // it stands in for any weight that is not registered.
    registerTypeface (300, "InterLight_ttf");
    registerTypeface (400, "InterRegular_ttf");
    registerTypeface (500, "InterMedium_ttf");
    registerTypeface (600, "InterSemiBold_ttf");
    registerTypeface (700, "InterBold_ttf");

    // The base class constructor has already filled in its own scheme, so these calls override it
    // and ids not listed keep the framework's colour. That is where `ToggleButton::tickColourId`,
    // which the switch drawing reads, comes from.
    setColour (juce::ResizableWindow::backgroundColourId, base);
    setColour (juce::ComboBox::backgroundColourId, base);
    setColour (juce::ComboBox::buttonColourId, base);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::textColourId, light);
    setColour (juce::ComboBox::arrowColourId, light);
    // The two states differ only in alpha: 0x80 is about 50 percent and 0xbf about 75 percent, so
    // a button that is on looks more solid.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x80f5f5f5));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xbff5f5f5));
    setColour (juce::TextButton::textColourOffId, base);
    setColour (juce::TextButton::textColourOnId, base);
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightColourId, cornflower);
    setColour (juce::TextEditor::focusedOutlineColourId, cornflower);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (FocusHighlighter::innerRingColourId, cornflower);
    setColour (FocusHighlighter::middleRingColourId, juce::Colour (0x00000000));
    setColour (FocusHighlighter::outerRingColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, light);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff000000));
    // The second argument is the share of black, so the thumb is a dark grey of about 51 in each
    // channel and the track a lighter one of about 128. Hovering therefore brightens the thumb as
    // it moves towards the track colour.
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.interpolatedWith (juce::Colours::black, 0.8f));
    setColour (juce::ScrollBar::trackColourId, juce::Colours::white.interpolatedWith (juce::Colours::black, 0.5f));
    setColour (juce::BubbleComponent::backgroundColourId, base);
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::TooltipWindow::backgroundColourId, base);
    setColour (juce::TooltipWindow::textColourId, light);
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0x1a000000));
    setColour (juce::PopupMenu::backgroundColourId, base);
    setColour (juce::PopupMenu::textColourId, aliceBlue);
    setColour (juce::PopupMenu::highlightedTextColourId, aliceBlue);
    // A fifth of the way from `base` to `aliceBlue`: red goes from 33 towards 240 and lands near
    // 74.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, base.interpolatedWith (aliceBlue, 0.2f));
    setColour (PathButton::iconOffColourId, juce::Colour (0x80f5f5f5));
    setColour (PathButton::iconOffOverColourId, light);
    setColour (PathButton::iconOnColourId, juce::Colour (0x80f5f5f5));
    setColour (PathButton::iconOnOverColourId, light);
    setColour (PathButton::backgroundOffColourId, juce::Colour (0x00000000));
    setColour (PathButton::backgroundOffOverColourId, juce::Colour (0x00000000));
    setColour (PathButton::backgroundOnColourId, juce::Colour (0x00000000));
    setColour (PathButton::backgroundOnOverColourId, juce::Colour (0x00000000));
    setColour (switchOffColourId, juce::Colour (0xcc000000));
    // Both knob outlines are fully transparent, which makes drawToggleButton skip the ring. Giving
    // either one some alpha brings it back for part of the switch's travel.
    setColour (switchKnobOutlineOnColourId, juce::Colour (0x00000000));
    setColour (switchKnobOutlineOffColourId, juce::Colour (0x00000000));
    setColour (codeEditorBackgroundColourId, base);
    setColour (codeEditorLineNumberBackgroundColourId, base);
    setColour (codeEditorHighlightColourId, cornflower);
    setColour (codeEditorLineNumberTextColourId, cornflower);
    setColour (codeEditorDefaultTextColourId, juce::Colour (0xffffffff));
}

LookAndFeel::~LookAndFeel() = default;

// Fills both maps under the same key, so a weight has a typeface entry and metrics or neither. A
// resource that is not found leaves the weight out, and the getters then fall back.
void LookAndFeel::registerTypeface (int weight, const char* resourceName)
{
    int size = 0;
    if (const auto* data = SolviResources::getNamedResource (resourceName, size))
    {
        typefaces[weight] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        metrics[weight] = FontMetrics {};
    }
}

//==============================================================================
juce::Typeface::Ptr LookAndFeel::getTypefaceForWeight (int weight) const
{
    // Only an exact weight matches; there is no search for the nearest one. Asking for 450 gives
    // the 400 typeface, not the 500 one.
    if (const auto found = typefaces.find (weight); found != typefaces.end())
        return found->second;

    if (const auto regular = typefaces.find (400); regular != typefaces.end())
        return regular->second;

    // Null when not even 400 was registered, so callers have to test the result, as getFont and
    // getTypefaceForFont do.
    return {};
}

LookAndFeel::FontMetrics LookAndFeel::getMetricsForWeight (int weight) const
{
    if (const auto found = metrics.find (weight); found != metrics.end())
        return found->second;

    // An unregistered weight gets a default-built FontMetrics, which has the same values
    // registerTypeface stores for each weight.
    return {};
}

juce::Font LookAndFeel::getFont (int weight, float height)
{
    const auto typeface = getTypefaceForWeight (weight);
    // The metrics must belong to the typeface really used. For 450 the typeface above is that of
    // 400, so the metrics are looked up under 400 as well.
    const auto scale = getMetricsForWeight (typefaces.count (weight) != 0 ? weight : 400);

    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    // The font's own height is larger than the one asked for: 16 becomes about 17.65 with the
    // default scale of 1.10315. Code that later calls getHeight() on the font sees the scaled
    // value.
    return font.withHeight (height * scale.heightScale)
               .withHorizontalScale (scale.horizontalScale)
               .withExtraKerningFactor (scale.extraKerning);
}

bool LookAndFeel::isKeyboardFocusEnabled()
{
    // The null test comes first because calling an empty std::function throws. The callback is
    // asked on every call, so a changed setting shows at once.
    return keyboardFocusCallback != nullptr && keyboardFocusCallback();
}

void LookAndFeel::clearIconCache()
{
    IconCache::clear();
}

juce::Path LookAndFeel::getIconPath (const juce::String& name, juce::Rectangle<float> area,
                                     juce::RectanglePlacement placement)
{
    return IconCache::getPath (name, area, placement);
}

std::unique_ptr<juce::Drawable> LookAndFeel::getIconDrawable (const juce::String& name)
{
    return IconCache::getDrawable (name);
}

juce::Colour LookAndFeel::disabledGrey (juce::Colour colour)
{
    // Brightness is that of the strongest channel, so `light` (245) becomes a grey of 92 and
    // `cornflower` (237) one of 89. With saturation at zero the hue no longer shows.
    return juce::Colour (colour.getHue(), 0.0f, colour.getBrightness() * 0.375f, colour.getFloatAlpha());
}

juce::Font LookAndFeel::fontFor (juce::Component& component, int weight, float height)
{
    if (auto* solvi = dynamic_cast<LookAndFeel*> (&component.getLookAndFeel()))
        return solvi->getFont (weight, height);

    // Under a foreign look and feel the weight is ignored and the height is used without the
    // metrics scale.
    return juce::Font (height);
}

// Fills rows greedily, one character at a time, measuring the row with the next character added.
// Every character ends up in exactly one row, so the rows joined together give the text back. A
// newline is not treated as a break.
juce::StringArray LookAndFeel::wrapLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    juce::String line;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // The test for an empty row keeps at least one character in each row, even when `width` is
        // narrower than a single glyph. A row that would measure exactly `width` is already too
        // wide, which matches the strict comparison in drawWrappedText.
        if (line.isNotEmpty() && font.getStringWidthFloat (line + juce::String::charToString (c)) >= width)
        {
            // Product names join their words with no-break spaces; a card breaks there too.
            const auto breakAt = juce::jmax (line.lastIndexOfChar (' '), line.lastIndexOfChar ('-'),
                                             line.lastIndexOfChar ((juce::juce_wchar) 0x00a0));
            if (breakAt >= 0)
            {
                // The break character stays at the end of the finished row and the rest starts the
                // next one. If "low-p" overflows at "a", the row is "low-" and the new line holds
                // "p", to which "a" is added below.
                lines.add (line.substring (0, breakAt + 1));
                line = line.substring (breakAt + 1);
            }
            else
            {
                lines.add (line);
                line.clear();
            }
        }

        line += juce::String::charToString (c);
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

void LookAndFeel::drawWrappedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                   juce::Justification justification, float lineHeight)
{
    // The font comes from the graphics context, so the caller has to set it before this call.
    const auto font = g.getCurrentFont();

    if (font.getStringWidthFloat (text) < area.getWidth())
    {
        g.drawText (text, area, justification, false);
        return;
    }

    const auto lines = wrapLines (text, font, area.getWidth());
    const auto rowHeight = font.getHeight() * lineHeight;
    const auto blockHeight = rowHeight * (float) lines.size();

    // Three rows of 24 in an area 100 high make a block of 72, which starts 14 below the top when
    // centred. A centred block that is too tall spills over both edges; a bottom-aligned one is
    // held at the top edge and spills downwards only.
    auto top = area.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        top = area.getCentreY() - blockHeight * 0.5f;
    else if (justification.testFlags (juce::Justification::bottom))
        top = area.getBottom() - juce::jmin (blockHeight, area.getHeight());

    // The vertical flags have done their work in `top`. Centring each row in its strip shares the
    // extra line spacing evenly above and below the text.
    const auto rowJustification = juce::Justification (justification.getOnlyHorizontalFlags()
                                                       | juce::Justification::verticallyCentred);

    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], juce::Rectangle<float> (area.getX(), top + rowHeight * (float) i, area.getWidth(), rowHeight),
                    rowJustification, false);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    // Only fonts that name no real typeface are redirected to Inter; a font with a name of its own
    // goes to the base class. The style decides between two weights: "Bold Italic" gives 700, and
    // a style without "Bold" gives 400.
    if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultStyle())
        if (auto typeface = getTypefaceForWeight (font.getTypefaceStyle().contains ("Bold") ? 700 : 400))
            return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}
} // namespace Solvi
