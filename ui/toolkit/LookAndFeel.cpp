// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/LookAndFeel.h"

#include "SolviResources.h"
#include "ui/toolkit/DesktopDropshadow.h"
#include "ui/toolkit/FocusHighlighter.h"
#include "ui/toolkit/IconCache.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/IOSToggle.h"
#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/TextEditorEx.h"

namespace Solvi
{
namespace
{
    const juce::Colour base { 0xff212a30 };
    const juce::Colour light { 0xfff5f5f5 };
    const juce::Colour cornflower { 0xff6495ed };
    const juce::Colour aliceBlue { 0xfff0f8ff };

    constexpr float tooltipLayoutWidth = 600.0f;

    // The code editor's colour ids; its module is not part of this build, its colours are.
    enum CodeEditorColourIds
    {
        codeEditorBackgroundColourId = 0x1004500,
        codeEditorHighlightColourId = 0x1004502,
        codeEditorDefaultTextColourId = 0x1004503,
        codeEditorLineNumberBackgroundColourId = 0x1004504,
        codeEditorLineNumberTextColourId = 0x1004505
    };

    bool isInsideAlertWindow (const juce::Component& component)
    {
        return component.findParentComponentOfClass<juce::AlertWindow>() != nullptr;
    }

    juce::Path comboArrow (juce::Rectangle<float> area)
    {
        juce::Path arrow;
        arrow.startNewSubPath (0.0f, 0.0f);
        arrow.lineTo (0.5f, 0.5f);
        arrow.lineTo (1.0f, 0.0f);
        const auto size = juce::jmin (area.getWidth(), area.getHeight()) * 0.3f;
        arrow.applyTransform (arrow.getTransformToScaleToFit (area.withSizeKeepingCentre (size, size * 0.5f), true));
        return arrow;
    }
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel()
{
    registerTypeface (300, "InterLight_ttf");
    registerTypeface (400, "InterRegular_ttf");
    registerTypeface (500, "InterMedium_ttf");
    registerTypeface (600, "InterSemiBold_ttf");
    registerTypeface (700, "InterBold_ttf");

    setColour (juce::ResizableWindow::backgroundColourId, base);
    setColour (juce::ComboBox::backgroundColourId, base);
    setColour (juce::ComboBox::buttonColourId, base);
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::textColourId, light);
    setColour (juce::ComboBox::arrowColourId, light);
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
    setColour (switchKnobOutlineOnColourId, juce::Colour (0x00000000));
    setColour (switchKnobOutlineOffColourId, juce::Colour (0x00000000));
    setColour (codeEditorBackgroundColourId, base);
    setColour (codeEditorLineNumberBackgroundColourId, base);
    setColour (codeEditorHighlightColourId, cornflower);
    setColour (codeEditorLineNumberTextColourId, cornflower);
    setColour (codeEditorDefaultTextColourId, juce::Colour (0xffffffff));
}

LookAndFeel::~LookAndFeel() = default;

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
    if (const auto found = typefaces.find (weight); found != typefaces.end())
        return found->second;

    if (const auto regular = typefaces.find (400); regular != typefaces.end())
        return regular->second;

    return {};
}

LookAndFeel::FontMetrics LookAndFeel::getMetricsForWeight (int weight) const
{
    if (const auto found = metrics.find (weight); found != metrics.end())
        return found->second;

    return {};
}

juce::Font LookAndFeel::getFont (int weight, float height)
{
    const auto typeface = getTypefaceForWeight (weight);
    const auto scale = getMetricsForWeight (typefaces.count (weight) != 0 ? weight : 400);

    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withHeight (height * scale.heightScale)
               .withHorizontalScale (scale.horizontalScale)
               .withExtraKerningFactor (scale.extraKerning);
}

bool LookAndFeel::isKeyboardFocusEnabled()
{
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
    return juce::Colour (colour.getHue(), 0.0f, colour.getBrightness() * 0.375f, colour.getFloatAlpha());
}

juce::Font LookAndFeel::fontFor (juce::Component& component, int weight, float height)
{
    if (auto* solvi = dynamic_cast<LookAndFeel*> (&component.getLookAndFeel()))
        return solvi->getFont (weight, height);

    return juce::Font (height);
}

juce::StringArray LookAndFeel::wrapLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    juce::String line;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (line.isNotEmpty() && font.getStringWidthFloat (line + juce::String::charToString (c)) >= width)
        {
            // Product names join their words with no-break spaces; a card breaks there too.
            const auto breakAt = juce::jmax (line.lastIndexOfChar (' '), line.lastIndexOfChar ('-'),
                                             line.lastIndexOfChar ((juce::juce_wchar) 0x00a0));
            if (breakAt >= 0)
            {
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
    const auto font = g.getCurrentFont();

    if (font.getStringWidthFloat (text) < area.getWidth())
    {
        g.drawText (text, area, justification, false);
        return;
    }

    const auto lines = wrapLines (text, font, area.getWidth());
    const auto rowHeight = font.getHeight() * lineHeight;
    const auto blockHeight = rowHeight * (float) lines.size();

    auto top = area.getY();
    if (justification.testFlags (juce::Justification::verticallyCentred))
        top = area.getCentreY() - blockHeight * 0.5f;
    else if (justification.testFlags (juce::Justification::bottom))
        top = area.getBottom() - juce::jmin (blockHeight, area.getHeight());

    const auto rowJustification = juce::Justification (justification.getOnlyHorizontalFlags()
                                                       | juce::Justification::verticallyCentred);

    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], juce::Rectangle<float> (area.getX(), top + rowHeight * (float) i, area.getWidth(), rowHeight),
                    rowJustification, false);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultStyle())
        if (auto typeface = getTypefaceForWeight (font.getTypefaceStyle().contains ("Bold") ? 700 : 400))
            return typeface;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool isMouseDown)
{
    const auto active = isMouseOver || isMouseDown;
    const auto inset = (float) (int) bar.getProperties().getWithDefault ("inset", active ? 2 : 4);
    const auto background = bar.findColour (juce::ScrollBar::backgroundColourId);

    if (active && ! background.isTransparent())
    {
        g.setColour (background);
        g.fillRoundedRectangle (juce::Rectangle<int> (x, y, width, height).toFloat(),
                                (float) (isScrollbarVertical ? width : height) * 0.5f);
    }

    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);

    // A thumb that fills the whole bar means there is nothing to scroll.
    if (thumb == bar.getLocalBounds())
        return;

    const auto track = bar.findColour (juce::ScrollBar::trackColourId);
    const auto colour = isMouseDown ? track
                                    : bar.findColour (juce::ScrollBar::thumbColourId)
                                          .interpolatedWith (track, isMouseOver ? 0.5f : 0.0f);

    auto shape = thumb.toFloat();
    shape = shape.withSizeKeepingCentre (juce::jmax (0.0f, shape.getWidth() - 2.0f * inset),
                                         juce::jmax (0.0f, shape.getHeight() - 2.0f * inset));
    g.setColour (colour);
    g.fillRoundedRectangle (shape, juce::jmin (shape.getWidth(), shape.getHeight()) * 0.5f);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = backgroundColour.withMultipliedBrightness (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(),
                            (float) button.getProperties().getWithDefault ("radius", 2.0f));
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getFont (500, juce::jmin ((float) buttonHeight * 0.6f, 16.0f));
}

float LookAndFeel::switchPosition (juce::ToggleButton& button)
{
    if (auto* toggle = dynamic_cast<IOSToggle*> (&button))
        return toggle->getPosition();

    return button.getToggleState() ? 1.0f : 0.0f;
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto p = switchPosition (button);
    const auto enabled = button.isEnabled();
    auto shade = [enabled] (juce::Colour c) { return enabled ? c : disabledGrey (c); };

    const auto bounds = button.getLocalBounds().toFloat();
    const auto height = bounds.getHeight();
    const auto trackWidth = 1.66f * height;

    g.setColour (shade (button.findColour (switchOffColourId)
                            .interpolatedWith (button.findColour (juce::ToggleButton::tickColourId), p * p)));
    g.fillRoundedRectangle (bounds.getX(), bounds.getY(), trackWidth, height, height * 0.5f);

    const juce::Rectangle<float> knob (bounds.getX() + (trackWidth - height) * p + 3.0f, bounds.getY() + 3.0f,
                                       height - 6.0f, height - 6.0f);
    g.setColour (shade (juce::Colour (0xffd3d3d3).interpolatedWith (juce::Colours::white, p)));
    g.fillEllipse (knob);

    const auto outline = button.findColour (switchKnobOutlineOffColourId)
                             .interpolatedWith (button.findColour (switchKnobOutlineOnColourId), p * p);
    if (! outline.isTransparent())
    {
        g.setColour (shade (outline));
        g.drawEllipse (knob.reduced (2.0f), 2.0f);
    }

    if (button.getButtonText().isNotEmpty())
    {
        g.setColour (shade (button.findColour (juce::ToggleButton::textColourId)));
        g.setFont (getFont (500, juce::jmax (height * 0.8f, 13.0f)));
        const auto left = (int) trackWidth + 10;
        g.drawFittedText (button.getButtonText(), left, 0, button.getWidth() - left - 2, button.getHeight(),
                          juce::Justification::centredLeft, 10);
    }
}

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (auto* ex = dynamic_cast<TextEditorEx*> (&editor); ex != nullptr && ! ex->isDrawingBackground())
        return;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);

    if (isInsideAlertWindow (editor))
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);
    }
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (auto* ex = dynamic_cast<TextEditorEx*> (&editor); ex != nullptr && ! ex->isDrawingBackground())
        return;

    if (isInsideAlertWindow (editor) || ! editor.isEnabled())
        return;

    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto line = focused ? 2.0f : 1.0f;

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (line * 0.5f), 2.0f, line);
}

//==============================================================================
void LookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    // A target right at the body leaves no room for a tip.
    if (body.contains (tip) || body.getCentre().getDistanceFrom (tip) < 4.0f)
    {
        juce::LookAndFeel_V4::drawBubble (g, bubble, tip, body);
        return;
    }

    juce::Path outline;
    outline.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }),
                       body.getCentre() + (tip - body.getCentre()) * (2.0f / 3.0f), 3.0f,
                       juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (outline);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const juce::Rectangle<float> bounds ((float) width, (float) height);

    g.setColour (background);

    // An opaque menu window (see preparePopupMenuWindow) has no see-through corners to leave.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll();

    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (background.interpolatedWith (findColour (juce::PopupMenu::textColourId), 0.1f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                     bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const auto highlightedText = findColour (juce::PopupMenu::highlightedTextColourId);

    if (isSeparator)
    {
        const auto inset = area.getWidth() * 0.5f - 0.75f;
        g.setColour (background.interpolatedWith (highlightedText, 0.1f));
        g.fillRect (juce::Rectangle<float> ((float) area.getX() + inset, (float) area.getCentreY(),
                                            (float) area.getWidth() - 2.0f * inset, 1.0f));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (area.toFloat().reduced (2.5f, 0.0f), 2.5f);
        textColour = highlightedText;
    }
    else if (! isActive)
    {
        textColour = textColour.interpolatedWith (highlightedText, 0.3f);
    }

    const auto itemHeight = (float) area.getHeight();
    auto font = getFont (500, juce::jmin (14.0f, 0.769f * itemHeight));
    auto content = area.toFloat().withTrimmedLeft (2.5f + juce::jmin ((float) area.getWidth() * 0.05f, 5.0f));

    g.setColour (textColour);

    const auto iconArea = content.removeFromLeft (0.769f * itemHeight).withSizeKeepingCentre (0.769f * itemHeight,
                                                                                              0.769f * itemHeight);
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        content.removeFromLeft (0.385f * itemHeight);
    }
    else if (isTicked)
    {
        g.fillPath (getTickShape (1.0f), getTickShape (1.0f).getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f), true));
        content.removeFromLeft (0.385f * itemHeight);
    }
    else
    {
        content = area.toFloat().withTrimmedLeft (2.5f + juce::jmin ((float) area.getWidth() * 0.05f, 5.0f));
    }

    if (hasSubMenu)
    {
        const auto arrowArea = content.removeFromRight (itemHeight * 0.6f).reduced (itemHeight * 0.15f);
        juce::Path arrow;
        arrow.addTriangle (arrowArea.getX(), arrowArea.getY(), arrowArea.getRight(), arrowArea.getCentreY(),
                           arrowArea.getX(), arrowArea.getBottom());
        g.fillPath (arrow);
    }

    g.setFont (font);
    g.drawFittedText (text, content.toNearestInt(), juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, content.reduced (5.0f, 0.0f), juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    g.setFont (getFont (700, (float) area.getHeight() * 0.6f));
    g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    g.drawFittedText (sectionName, area.reduced (5, 0), juce::Justification::centredLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return getFont (500, 14.0f);
}

void LookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // Without a compositing manager the X server shows a see-through window's clear parts,
    // and a shadow window stacked by nobody, as black: the menu is then a plain opaque
    // rectangle without a shadow.
    if (! juce::Desktop::canUseSemiTransparentWindows())
    {
        window.setOpaque (true);
        return;
    }

    window.setOpaque (false);
    DesktopDropshadow::attachTo (window);
}

void LookAndFeel::drawPopupMenuColumnSeparatorWithOptions (juce::Graphics& g, const juce::Rectangle<int>& bounds,
                                                           const juce::PopupMenu::Options&)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId)
                     .interpolatedWith (findColour (juce::PopupMenu::highlightedTextColourId), 0.1f));
    g.fillRect (bounds.withSizeKeepingCentre (1, bounds.getHeight()));
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    auto shade = [&] (juce::Colour c)
    {
        if (! enabled)
            return disabledGrey (c);
        return box.isMouseOver (true) ? c.darker (0.2f) : c;
    };

    const auto radius = (float) box.getProperties().getWithDefault ("radius", 3.0f);
    const juce::Rectangle<float> bounds ((float) width, (float) height);

    g.setColour (shade (box.findColour (juce::ComboBox::backgroundColourId)));
    g.fillRoundedRectangle (bounds, radius);
    g.setColour (shade (box.findColour (juce::ComboBox::outlineColourId)));
    g.drawRoundedRectangle (bounds.reduced (0.5f), radius, 1.0f);

    if (box.getProperties().getWithDefault ("drawArrow", true))
    {
        const auto arrowWidth = 1.66f * getComboBoxFont (box).getHeight();
        g.setColour (shade (box.findColour (juce::ComboBox::arrowColourId)));
        g.strokePath (comboArrow (bounds.withTrimmedLeft (bounds.getWidth() - arrowWidth)),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getFont (500, juce::jmin ((float) box.getHeight() * 0.85f, 12.5f));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    auto area = box.getLocalBounds();

    if (box.getProperties().getWithDefault ("drawArrow", true))
        area.removeFromRight (juce::roundToInt (1.66f * getComboBoxFont (box).getHeight()));

    label.setBounds (area.reduced (1));
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto textColour = label.findColour (juce::Label::textColourId);

    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        textColour = box->isEnabled() ? box->findColour (juce::ComboBox::textColourId)
                                      : disabledGrey (box->findColour (juce::ComboBox::textColourId));

    if (! label.isBeingEdited())
    {
        const auto altText = label.getProperties()["altText"].toString();
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (textColour.withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.setFont (font);
        g.drawFittedText (altText.isNotEmpty() ? altText : label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }

    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (label.getLocalBounds());
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (getFont (500, 14.0f));
    return label;
}

//==============================================================================
juce::TextLayout LookAndFeel::layoutTooltipText (const juce::String& text)
{
    const auto textColour = findColour (juce::TooltipWindow::textColourId);
    const auto dimmed = textColour.interpolatedWith (findColour (juce::TooltipWindow::backgroundColourId), 0.5f);

    juce::AttributedString string;
    string.setJustification (juce::Justification::centredLeft);

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto hashAt = line.indexOfChar ('#');
        const auto shown = hashAt < 0 ? line : line.substring (0, hashAt) + line.substring (hashAt + 1);
        string.append (shown + "\n", getFont (500, 16.0f), line.startsWith ("#") ? dimmed : textColour);
    }

    juce::TextLayout layout;
    layout.createLayout (string, tooltipLayoutWidth);
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    const auto width = (int) (tooltipLayoutWidth + 32.0f);
    const auto height = (int) (layout.getHeight() + 24.0f);

    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - width : screenPos.x + 16;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (int) ((float) height + 5.33f)
                                                         : screenPos.y + 5;

    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    juce::Image shadow (juce::Image::SingleChannel, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        juce::Graphics sg (shadow);
        sg.setColour (juce::Colours::black.withAlpha (0.5f));
        sg.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (8.0f), 5.0f);
    }
    juce::DropShadow { juce::Colours::black, 8, {} }.drawForImage (g, shadow);

    const juce::Rectangle<float> body (9.0f, 7.0f, (float) width - 18.0f, (float) height - 18.0f);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (body, 5.0f);

    const auto outline = findColour (juce::TooltipWindow::outlineColourId);
    if (! outline.isTransparent())
    {
        g.setColour (outline);
        g.drawRoundedRectangle ({ 8.6f, 6.6f, (float) width - 17.2f, (float) height - 17.2f }, 5.0f, 1.2f);
    }

    const auto layout = layoutTooltipText (text);
    layout.draw (g, body.withSizeKeepingCentre (layout.getWidth(), layout.getHeight()).translated (0.0f, -2.0f));
}

//==============================================================================
void LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                         const juce::String& columnName, int columnId, int width, int height,
                                         bool isMouseOver, bool isMouseDown, int columnFlags)
{
    juce::LookAndFeel_V4::drawTableHeaderColumn (g, header, {}, columnId, width, height, isMouseOver, isMouseDown,
                                                 columnFlags);

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (getFont (600, (float) height * 0.5f));
    g.drawFittedText (columnName, juce::Rectangle<int> (width, height).reduced (4, 0)
                                      .withTrimmedRight ((columnFlags & (juce::TableHeaderComponent::sortedForwards
                                                                         | juce::TableHeaderComponent::sortedBackwards)) != 0
                                                             ? height / 2 : 0),
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
void LookAndFeel::drawModalBackground (juce::Graphics& g, Modal& modal)
{
    const auto bounds = modal.getLocalBounds().toFloat();
    const auto radius = modal.getCornerRadius();

    g.setColour (modal.getBaseColour());
    g.fillRoundedRectangle (bounds, radius);

    const auto header = bounds.withHeight (40.0f);
    juce::Path band;
    band.addRoundedRectangle (header.getX(), header.getY(), header.getWidth(), header.getHeight(), radius, radius,
                              true, true, false, false);
    g.setColour (modal.getHeaderColour());
    g.fillPath (band);

    g.setColour (modal.getHeaderColour().contrasting (0.66f));
    g.fillPath (getIconPath (Icons::modalSolviLogo, header.withWidth (40.0f).reduced (10.0f)));

    g.setFont (modal.getBaseFont (28.0f));
    g.drawText (modal.getName(), header.withTrimmedLeft (40.0f), juce::Justification::centredLeft, true);
}

void LookAndFeel::drawModalButton (juce::Graphics& g, juce::Button& button, Modal&,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                          shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (getFont (400, (float) button.getHeight() * 0.5f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
} // namespace Solvi
