// SPDX-License-Identifier: GPL-3.0-or-later
// The look and feel's drawing of what floats over the window: bubbles, popup menus,
// tooltips and the modal panel.
#include "ui/toolkit/LookAndFeel.h"

#include "ui/toolkit/DesktopDropshadow.h"
#include "ui/toolkit/Icons.h"

namespace Solvi
{
namespace
{
    // Shared by layoutTooltipText, which wraps text at this width, and getTooltipBounds, which
    // sizes the window from it. The two must agree, or lines would break for a window of another
    // size.
    constexpr float tooltipLayoutWidth = 600.0f;
} // namespace

//==============================================================================
void LookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    // A target right at the body leaves no room for a tip.
    if (body.contains (tip) || body.getCentre().getDistanceFrom (tip) < 4.0f)
    {
        // The distance is measured from the centre of the body, so this also takes in tips just
        // outside a very small bubble. The base class then draws the whole bubble, and none of the
        // geometry below applies.
        juce::LookAndFeel_V4::drawBubble (g, bubble, tip, body);
        return;
    }

    juce::Path outline;
    // The body is pulled in by half a pixel so the one-pixel stroke stays inside it. The tip ends
    // two thirds of the way from the body's centre to the target: centre (100, 50) and target
    // (100, 110) put it at (100, 90). The arrow base is at most 15, or a fifth of the shorter
    // side, so a 100 x 40 body gets 8.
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

    // After fillAll this repaints pixels that already have the colour; in a see-through window it
    // is what leaves the corners clear.
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (background.interpolatedWith (findColour (juce::PopupMenu::textColourId), 0.1f));
    // Half a pixel of inset puts the one-pixel border wholly inside the window, where it cannot be
    // clipped to half its strength.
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

    // A colour given for the item replaces the theme's text colour, but the highlighted branch
    // below replaces it in turn.
    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (area.toFloat().reduced (2.5f, 0.0f), 2.5f);
        textColour = highlightedText;
    }
    else if (! isActive)
    {
        // An inactive item comes here even under the mouse, so it never gets the highlight
        // background. Its text moves 30 percent towards the highlighted text colour.
        textColour = textColour.interpolatedWith (highlightedText, 0.3f);
    }

    const auto itemHeight = (float) area.getHeight();
    // The text follows the row height up to a limit of 14: a row of 16 gives about 12.3, and a row
    // of 20 would give 15.4 but is held at 14.
    auto font = getFont (500, juce::jmin (14.0f, 0.769f * itemHeight));
    // The left margin is 2.5 plus a twentieth of the width, at most 5: a row 80 wide starts at
    // 6.5, and one of 100 or more at 7.5.
    auto content = area.toFloat().withTrimmedLeft (2.5f + juce::jmin ((float) area.getWidth() * 0.05f, 5.0f));

    g.setColour (textColour);

    // Cuts a square column off the left of content for the icon or tick. Everything drawn later
    // uses what remains of content, so the order of these cuts decides the layout.
    const auto iconArea = content.removeFromLeft (0.769f * itemHeight).withSizeKeepingCentre (0.769f * itemHeight,
                                                                                              0.769f * itemHeight);
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // A gap of half the icon column, taken here and not above so that rows without a picture
        // don't pay for it.
        content.removeFromLeft (0.385f * itemHeight);
    }
    else if (isTicked)
    {
        // The tick is shrunk by a fifth of the column on each side and scaled with its proportions
        // kept. An icon takes precedence, so a ticked item that has an icon shows no tick.
        g.fillPath (getTickShape (1.0f), getTickShape (1.0f).getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f), true));
        content.removeFromLeft (0.385f * itemHeight);
    }
    else
    {
        // Gives the unused column back by starting again from the full row. This has to match the
        // first computation of content and come before the arrow is cut off the right, which it
        // would otherwise undo.
        content = area.toFloat().withTrimmedLeft (2.5f + juce::jmin ((float) area.getWidth() * 0.05f, 5.0f));
    }

    if (hasSubMenu)
    {
        // Taking the arrow's column out of content keeps both the text and the shortcut clear of
        // it. In a row of 20 the column is 12 wide, and the inset of 3 leaves a triangle 6 wide
        // and 14 high.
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
        // The shortcut uses the colour still set for the text, so it follows the highlighted and
        // inactive states. It shares the text's rectangle and is set against its right edge.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, content.reduced (5.0f, 0.0f), juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    // The header's size follows its row without the limit of 14 that items have, so a tall header
    // row gets larger text than the items under it.
    g.setFont (getFont (700, (float) area.getHeight() * 0.6f));
    g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    g.drawFittedText (sectionName, area.reduced (5, 0), juce::Justification::centredLeft, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    // Has the weight and the largest height that drawPopupMenuItem uses. Change them together, or
    // widths measured with this font will not match the text as drawn.
    return getFont (500, 14.0f);
}

void LookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // Without a compositing manager the X server shows a see-through window's clear parts,
    // and a shadow window stacked by nobody, as black: the menu is then a plain opaque
    // rectangle without a shadow.
    if (! juce::Desktop::canUseSemiTransparentWindows())
    {
        // Opaque is a promise to paint every pixel; drawPopupMenuBackground keeps it by calling
        // fillAll under the same desktop check.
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
    // The line is one pixel wide, centred in the given strip and as tall as the strip.
    g.fillRect (bounds.withSizeKeepingCentre (1, bounds.getHeight()));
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
        // The first '#' is taken out of a line wherever it stands, and later ones stay. Just a '#'
        // in the first column also dims the line: "#Hint" shows as a dimmed "Hint", while "a#b"
        // shows as "ab" in the normal colour.
        const auto hashAt = line.indexOfChar ('#');
        const auto shown = hashAt < 0 ? line : line.substring (0, hashAt) + line.substring (hashAt + 1);
        // Each line is appended as its own run so that it can carry its own colour within one
        // layout.
        string.append (shown + "\n", getFont (500, 16.0f), line.startsWith ("#") ? dimmed : textColour);
    }

    juce::TextLayout layout;
    layout.createLayout (string, tooltipLayoutWidth);
    return layout;
}

// Lays the text out to learn its height, then places the window on the side of the pointer that
// has more room. drawTooltip runs the same layout again, so the height reserved here fits what it
// draws.
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // The width is 632 for every tooltip, however short its text; just the height follows the
    // content. The extra 32 and 24 hold the body's padding and the shadow around it.
    const auto width = (int) (tooltipLayoutWidth + 32.0f);
    const auto height = (int) (layout.getHeight() + 24.0f);

    // In an area 1920 wide, a pointer at x = 1000 is past the centre of 960 and the window opens
    // leftwards from 368. At x = 100 it opens rightwards from 116, clear of the pointer.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - width : screenPos.x + 16;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (int) ((float) height + 5.33f)
                                                         : screenPos.y + 5;

    // Moves a window that would stick out back inside the area, and shrinks one that is larger
    // than the area.
    return juce::Rectangle<int> (x, y, width, height).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Used as an alpha mask for the shadow. The minimum of one pixel is there because an image
    // cannot have a zero side.
    juce::Image shadow (juce::Image::SingleChannel, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        // The inner block ends this Graphics before the image is read, so that all drawing has
        // reached it.
        juce::Graphics sg (shadow);
        sg.setColour (juce::Colours::black.withAlpha (0.5f));
        sg.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (8.0f), 5.0f);
    }
    juce::DropShadow { juce::Colours::black, 8, {} }.drawForImage (g, shadow);

    // Leaves 9 pixels at the sides, 7 above and 11 below, so the shadow has room within the window
    // and more of it shows underneath.
    const juce::Rectangle<float> body (9.0f, 7.0f, (float) width - 18.0f, (float) height - 18.0f);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (body, 5.0f);

    const auto outline = findColour (juce::TooltipWindow::outlineColourId);
    if (! outline.isTransparent())
    {
        g.setColour (outline);
        // The rectangle lies 0.4 outside the body. With a stroke of 1.2 the border covers 0.2 of
        // the body's edge and reaches 1.0 beyond it, so no gap shows between them.
        g.drawRoundedRectangle ({ 8.6f, 6.6f, (float) width - 17.2f, (float) height - 17.2f }, 5.0f, 1.2f);
    }

    const auto layout = layoutTooltipText (text);
    // The body is about 6 taller than the text, 3 on each side; the shift by 2 leaves about 1
    // above and 5 below.
    layout.draw (g, body.withSizeKeepingCentre (layout.getWidth(), layout.getHeight()).translated (0.0f, -2.0f));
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
    // Just the two top corners are rounded, with the panel's own radius, so the band follows the
    // panel's outline above and meets its base colour in a straight line below.
    band.addRoundedRectangle (header.getX(), header.getY(), header.getWidth(), header.getHeight(), radius, radius,
                              true, true, false, false);
    g.setColour (modal.getHeaderColour());
    g.fillPath (band);

    g.setColour (modal.getHeaderColour().contrasting (0.66f));
    // The logo sits in the first 40 x 40 square of the header, reduced to 20 x 20. The title below
    // skips the same 40 pixels, so the two numbers go together.
    g.fillPath (getIconPath (Icons::modalSolviLogo, header.withWidth (40.0f).reduced (10.0f)));

    g.setFont (modal.getBaseFont (28.0f));
    g.drawText (modal.getName(), header.withTrimmedLeft (40.0f), juce::Justification::centredLeft, true);
}

void LookAndFeel::drawModalButton (juce::Graphics& g, juce::Button& button, Modal&,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The hover and pressed states affect just the background; the label below looks the same in
    // each state.
    drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                          shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (getFont (400, (float) button.getHeight() * 0.5f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
} // namespace Solvi
