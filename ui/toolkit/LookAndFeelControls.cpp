// SPDX-License-Identifier: GPL-3.0-or-later
// The look and feel's drawing of the controls that sit in a page: scroll bars, buttons and
// switches, text editors, combo boxes, labels and table headers.
#include "ui/toolkit/LookAndFeel.h"

#include "ui/toolkit/IOSToggle.h"
#include "ui/toolkit/TextEditorEx.h"

namespace Solvi
{
namespace
{
    // Looks through all ancestors, not just the direct parent. The two text editor methods share
    // this test, so an editor in an alert window gets a line along its bottom in place of the full
    // outline.
    bool isInsideAlertWindow (const juce::Component& component)
    {
        return component.findParentComponentOfClass<juce::AlertWindow>() != nullptr;
    }

    // Builds an open "v" twice as wide as it is high, meant to be stroked rather than filled. Its
    // width is 0.3 of the area's shorter side: an area of 23 by 20 gives an arrow 6 wide and 3
    // high, in the middle.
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
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool isMouseDown)
{
    const auto active = isMouseOver || isMouseDown;
    // An "inset" property on the bar fixes the margin for both states. Without it the thumb grows
    // under the mouse: in a bar 10 wide it is 2 thick at rest and 6 when active.
    const auto inset = (float) (int) bar.getProperties().getWithDefault ("inset", active ? 2 : 4);
    const auto background = bar.findColour (juce::ScrollBar::backgroundColourId);

    if (active && ! background.isTransparent())
    {
        g.setColour (background);
        g.fillRoundedRectangle (juce::Rectangle<int> (x, y, width, height).toFloat(),
                                (float) (isScrollbarVertical ? width : height) * 0.5f);
    }

    // The thumb's start and size run along the scrolling direction, and the other two sides come
    // from the bar. At this point it still has its full thickness, which the comparison with the
    // bar's bounds relies on.
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);

    // A thumb that fills the whole bar means there is nothing to scroll.
    if (thumb == bar.getLocalBounds())
        return;

    const auto track = bar.findColour (juce::ScrollBar::trackColourId);
    // Pressed shows the track colour itself, hovering lies halfway to it, and at rest the thumb
    // colour is unmixed.
    const auto colour = isMouseDown ? track
                                    : bar.findColour (juce::ScrollBar::thumbColourId)
                                          .interpolatedWith (track, isMouseOver ? 0.5f : 0.0f);

    auto shape = thumb.toFloat();
    // The inset comes off all four sides, so the thumb is shortened as well. The lower limit of
    // zero matters for small thumbs: 6 thick with an inset of 4 would otherwise give a size of -2.
    shape = shape.withSizeKeepingCentre (juce::jmax (0.0f, shape.getWidth() - 2.0f * inset),
                                         juce::jmax (0.0f, shape.getHeight() - 2.0f * inset));
    g.setColour (colour);
    g.fillRoundedRectangle (shape, juce::jmin (shape.getWidth(), shape.getHeight()) * 0.5f);
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus is shown by brightness alone, and focus on a child component counts too. A disabled
    // button keeps its hue and loses half its alpha.
    auto colour = backgroundColour.withMultipliedBrightness (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // `contrasting` shifts a light colour towards black and a dark one towards white, so the
    // effect shows on both. Pressed wins over highlighted when both are set.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(),
                            (float) button.getProperties().getWithDefault ("radius", 2.0f));
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 20 high asks for 12; from about 27 upwards the limit of 16 applies.
    return getFont (500, juce::jmin ((float) buttonHeight * 0.6f, 16.0f));
}

// Gives drawToggleButton one number for both kinds of toggle. An IOSToggle can report a position
// between the ends, while a plain toggle jumps from 0 to 1.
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
    // Applied after the on and off colours are mixed, so a disabled switch still shows its
    // position, only in grey.
    auto shade = [enabled] (juce::Colour c) { return enabled ? c : disabledGrey (c); };

    const auto bounds = button.getLocalBounds().toFloat();
    const auto height = bounds.getHeight();
    const auto trackWidth = 1.66f * height;

    // Squaring the position delays the colour change: at the halfway point only a quarter of the
    // on colour is mixed in.
    g.setColour (shade (button.findColour (switchOffColourId)
                            .interpolatedWith (button.findColour (juce::ToggleButton::tickColourId), p * p)));
    g.fillRoundedRectangle (bounds.getX(), bounds.getY(), trackWidth, height, height * 0.5f);

    // The knob keeps a margin of 3 on every side. At a height of 24 the track is 39.84 wide and
    // the knob 18, so its left edge travels from 3 to 18.84 and ends 3 short of the track's right
    // end.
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
        // The text follows the switch's height but does not ask for less than 13, so a small
        // switch stays readable.
        g.setFont (getFont (500, juce::jmax (height * 0.8f, 13.0f)));
        // The text starts 10 past the track and stops 2 before the button's right edge. A switch
        // 24 high puts it at x = 49.
        const auto left = (int) trackWidth + 10;
        g.drawFittedText (button.getButtonText(), left, 0, button.getWidth() - left - 2, button.getHeight(),
                          juce::Justification::centredLeft, 10);
    }
}

//==============================================================================
void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // drawTextEditorOutline makes the same test, so switching off the background of a TextEditorEx
    // removes fill and outline together.
    if (auto* ex = dynamic_cast<TextEditorEx*> (&editor); ex != nullptr && ! ex->isDrawingBackground())
        return;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);

    if (isInsideAlertWindow (editor))
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        // The last pixel row inside the editor is `height - 1`; a line at `height` would fall
        // outside it.
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);
    }
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (auto* ex = dynamic_cast<TextEditorEx*> (&editor); ex != nullptr && ! ex->isDrawingBackground())
        return;

    if (isInsideAlertWindow (editor) || ! editor.isEnabled())
        return;

    // A read-only editor can hold the focus, for instance to copy from it, but keeps the thin
    // unfocused outline because it takes no typing.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto line = focused ? 2.0f : 1.0f;

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                            : juce::TextEditor::outlineColourId));
    // A stroke is centred on its path, so pulling the rectangle in by half the line width keeps
    // the whole line inside the editor: by 1 when focused, by 0.5 otherwise.
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (line * 0.5f), 2.0f, line);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    // The disabled test comes first, so a disabled box does not react to the mouse. Passing true
    // to isMouseOver counts the children, so the box stays dark while the pointer is over its text
    // label.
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

    // positionComboBoxText reads the same property with the same default. The two have to agree,
    // or the text would run under the arrow or leave an empty strip.
    if (box.getProperties().getWithDefault ("drawArrow", true))
    {
        // Uses the scaled height of the font. A box 20 high gets the 12.5 font, which is about
        // 13.8 after scaling, so the arrow takes about 23 at the right.
        const auto arrowWidth = 1.66f * getComboBoxFont (box).getHeight();
        g.setColour (shade (box.findColour (juce::ComboBox::arrowColourId)));
        g.strokePath (comboArrow (bounds.withTrimmedLeft (bounds.getWidth() - arrowWidth)),
                      juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The limit of 12.5 applies from a box height of about 15; a box 10 high asks for 8.5.
    return getFont (500, juce::jmin ((float) box.getHeight() * 0.85f, 12.5f));
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    auto area = box.getLocalBounds();

    if (box.getProperties().getWithDefault ("drawArrow", true))
        area.removeFromRight (juce::roundToInt (1.66f * getComboBoxFont (box).getHeight()));

    // The margin of 1 keeps the label off the outline that drawComboBox strokes along the edge.
    label.setBounds (area.reduced (1));
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto textColour = label.findColour (juce::Label::textColourId);

    // A label directly inside a combo box takes the box's text colour instead of its own, so the
    // text greys out with the box. A label also counts as disabled when its parent is, so the
    // halved alpha below comes on top of the grey.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        textColour = box->isEnabled() ? box->findColour (juce::ComboBox::textColourId)
                                      : disabledGrey (box->findColour (juce::ComboBox::textColourId));

    // During editing the label's text editor shows the text, and drawing it here too would show it
    // twice.
    if (! label.isBeingEdited())
    {
        // An "altText" property replaces what is drawn without changing the label's text. A
        // missing property reads as an empty string, which selects the real text.
        const auto altText = label.getProperties()["altText"].toString();
        const auto font = getLabelFont (label);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (textColour.withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
        g.setFont (font);
        // Allows as many lines as fit whole: an area 40 high with a font of 15 gives 2. The
        // minimum of 1 keeps text in a label lower than its font.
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
    // The base class builds and sets up the label; only its font is replaced before it is passed
    // on to the caller.
    label->setFont (getFont (500, 14.0f));
    return label;
}

//==============================================================================
void LookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                         const juce::String& columnName, int columnId, int width, int height,
                                         bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // The empty name makes the base class paint the column's background and sort arrow without
    // text, so the name can be drawn once, in the theme's font, on top.
    juce::LookAndFeel_V4::drawTableHeaderColumn (g, header, {}, columnId, width, height, isMouseOver, isMouseDown,
                                                 columnFlags);

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (getFont (600, (float) height * 0.5f));
    // A sorted column gives up half the header's height at the right for the sort arrow: 12 in a
    // header 24 high. An unsorted one uses the full width less the margin of 4 at each side.
    g.drawFittedText (columnName, juce::Rectangle<int> (width, height).reduced (4, 0)
                                      .withTrimmedRight ((columnFlags & (juce::TableHeaderComponent::sortedForwards
                                                                         | juce::TableHeaderComponent::sortedBackwards)) != 0
                                                             ? height / 2 : 0),
                      juce::Justification::centredLeft, 1);
}
} // namespace Solvi
