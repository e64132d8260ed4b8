// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_LookAndFeel.h"

#include "ui/toolkit/Palette.h"
#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/WindowButton.h"

namespace
{
// Gives the application's controls and windows their look: the constructor fills the colour table
// that components look up by id, and the draw methods take the rest straight from the palette. A
// main window is painted in parts that have to agree, namely the frame around the content, the
// title bar and the buttons placed on it. Whether a window counts as the main one is decided by
// its name alone; the title bars of others go to the base theme.
constexpr int windowButtonWidth = 44;
// Used for every title bar button, whatever the height of the bar: positionDocumentWindowButtons()
// ignores that argument.
constexpr int windowButtonHeight = 30;
} // namespace

GUI_LookAndFeel::GUI_LookAndFeel()
{
    const juce::Colour grey { 0xff888888 };

    setColour (juce::ResizableWindow::backgroundColourId, Palette::header);
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff27313c));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff27313c));
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::text);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (Solvi::PathButton::iconOffColourId, grey);
    setColour (Solvi::PathButton::iconOffOverColourId, juce::Colour (0xffdddddd));
    // An alpha of zero leaves an off button with its icon only, while an on button gets a dark
    // icon on a grey fill.
    setColour (Solvi::PathButton::backgroundOffColourId, juce::Colour (0x00000000));
    setColour (Solvi::PathButton::backgroundOffOverColourId, juce::Colour (0x00000000));
    setColour (Solvi::PathButton::iconOnColourId, juce::Colour (0xff444444));
    setColour (Solvi::PathButton::iconOnOverColourId, juce::Colour (0xff303030));
    setColour (Solvi::PathButton::backgroundOnColourId, grey);
    setColour (Solvi::PathButton::backgroundOnOverColourId, juce::Colour (0xffa9a9a9));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff4284ff));
    setColour (switchKnobOutlineOnColourId, juce::Colour (0x00000000));
    setColour (switchKnobOutlineOffColourId, juce::Colour (0x00000000));
    setColour (juce::ScrollBar::thumbColourId, Palette::text);
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xffb2c2d3));
    setColour (juce::ScrollBar::backgroundColourId, Palette::scrollBarBackground);
    setColour (juce::PopupMenu::backgroundColourId, Palette::content);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);
    // A fifth of the way from the page colour to the text colour: enough to see, and the text,
    // which keeps its colour when highlighted, stays readable on it.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::content.interpolatedWith (Palette::text, 0.2f));
}

//==============================================================================
void GUI_LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    // A highlighted or pressed button gets a half-strength coat below the normal one. With a
    // translucent background the two add up: an alpha of 0.4 lays down 0.2 first and reaches 0.52
    // with the second coat.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (background.withMultipliedAlpha (0.5f));
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    g.setColour (background);
    g.fillRoundedRectangle (bounds, 4.0f);
}

juce::Font GUI_LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getFont (500, 13.0f);
}

void GUI_LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto p = switchPosition (button);
    const auto enabled = button.isEnabled();
    // A disabled switch passes every colour through this, so track, knob and label darken
    // together.
    auto shade = [enabled] (juce::Colour c) { return enabled ? c : c.withMultipliedBrightness (0.375f); };

    // The switch sits at the right edge, centred in height, and narrows with a button of less than
    // 34. A button of 200 × 24 gets a track from x = 166 to 200 and from y = 3.5 to 20.5.
    const auto trackWidth = juce::jmin (34.0f, (float) button.getWidth());
    const juce::Rectangle<float> track ((float) button.getWidth() - trackWidth,
                                        ((float) button.getHeight() - 17.0f) * 0.5f, trackWidth, 17.0f);

    g.setColour (shade (Palette::switchTrack));
    g.fillRoundedRectangle (track, 8.5f);

    const auto knobColour = Palette::sidebar.interpolatedWith (Palette::text, 0.6f).interpolatedWith (Palette::green, p);
    g.setColour (shade (knobColour));
    // The knob keeps 2 from the ends of the track: at p = 0 it spans 2 to 15 of the 34, at p = 1
    // it spans 19 to 32. Values between slide it and blend its colour towards green.
    g.fillEllipse (track.getX() + 2.0f + 17.0f * p, track.getY() + 2.0f, 13.0f, 13.0f);

    if (button.getButtonText().isNotEmpty())
    {
        g.setColour (shade (Palette::text));
        g.setFont (getFont (500, 13.6f));
        // The 46 kept free are the track's 34 and a gap of 12, so a long label wraps or shrinks
        // instead of running under the switch.
        g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth() - 46, button.getHeight(),
                          juce::Justification::centredLeft, 10);
    }
}

//==============================================================================
bool GUI_LookAndFeel::isMainWindowTitle (const juce::String& title)
{
    // The main window is titled with the name followed by the version.
    const auto prefix = juce::String (mainWindowTitle) + " ";
    // The digit tells a version from another word: the name followed by " 1.2" matches, the name
    // followed by " Settings" does not. When nothing follows the blank, the index reads the
    // terminating zero, which is no digit.
    return title == mainWindowTitle
        || (title.startsWith (prefix) && juce::CharacterFunctions::isDigit (title[prefix.length()]));
}

void GUI_LookAndFeel::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    // The window minus its content area leaves the ring of the border. As the clip region, it lets
    // the fills below cover whole areas while only the ring changes.
    juce::RectangleList<int> frame (juce::Rectangle<int> (w, h));
    frame.subtract (border.subtractedFrom (juce::Rectangle<int> (w, h)));

    // The point where the three colours meet. The border continues the title bar, sidebar or page
    // next to it, so these sizes must match the layout of the content.
    const auto topHeight = border.getTop() + Palette::titleBarHeight;
    const auto leftWidth = border.getLeft() + Palette::sidebarWidth;

    g.saveState();
    g.reduceClipRegion (frame);

    g.setColour (Palette::header);
    g.fillRect (0, 0, w, topHeight);
    g.setColour (Palette::sidebar);
    g.fillRect (0, topHeight, leftWidth, h - topHeight);
    g.setColour (Palette::content);
    g.fillRect (leftWidth, topHeight, w - leftWidth, h - topHeight);

    // Without this the caller's context would stay clipped to the ring.
    g.restoreState();
}

void GUI_LookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                  int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                  bool drawTitleTextOnLeft)
{
    if (! isMainWindowTitle (window.getName()))
    {
        Solvi::LookAndFeel::drawDocumentWindowTitleBar (window, g, w, h, titleSpaceX, titleSpaceW, icon,
                                                        drawTitleTextOnLeft);
        return;
    }

    g.fillAll (Palette::header);
    g.setColour (Palette::titleText);
    g.setFont (getFont (500, 14.0f));
    // Centred over the whole bar, not over the title space passed in, so the name stays in place
    // on whichever side the buttons are.
    g.drawText (window.getName(), 0, 0, w, h, juce::Justification::centred, true);
}

juce::Button* GUI_LookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The toolkit takes ownership of the returned pointer, so it is released here instead of being
    // deleted on return.
    return OS_DocumentWindowButton::create (buttonType).release();
}

void GUI_LookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                     int titleBarW, int,
                                                     juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                     juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // Ordered from the outer edge inwards, which puts the close button in the corner on either
    // side.
    juce::Button* order[] = { closeButton, maximiseButton, minimiseButton };
    // From the right, the first button starts one width inside the end and the step is negative: a
    // bar of 800 starting at 0 gives x = 756, 712 and 668.
    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - windowButtonWidth;
    const auto step = positionTitleBarButtonsOnLeft ? windowButtonWidth : -windowButtonWidth;

    for (auto* button : order)
    {
        // A window may lack a button. Skipping it before the step lets the next one take its place
        // without a gap.
        if (button == nullptr)
            continue;

        button->setBounds (x, titleBarY, windowButtonWidth, windowButtonHeight);
        x += step;
    }
}

//==============================================================================
void GUI_LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                       double progress, const juce::String& textToShow)
{
    g.setColour (Palette::sidebar);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);

    g.setColour (Palette::green);
    // A negative progress is held at zero width and shows the empty track.
    g.fillRoundedRectangle (0.0f, 0.0f, juce::jmax (0.0f, (float) width * (float) progress), (float) height, 4.0f);

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getFont (500, 14.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

//==============================================================================
void GUI_LookAndFeel::drawModalBackground (juce::Graphics& g, Solvi::Modal& modal)
{
    const auto bounds = modal.getLocalBounds().toFloat();

    // A radial gradient around the dialog's top left corner. The offset of 331.5 on both axes puts
    // its end, where the page colour is reached, about 469 away.
    g.setGradientFill (juce::ColourGradient (Palette::gradientCentre, bounds.getX(), bounds.getY(),
                                             Palette::content, bounds.getX() + 331.5f, bounds.getY() + 331.5f, true));
    g.fillRoundedRectangle (bounds, modal.getCornerRadius());

    g.setColour (Palette::dialogTitle);
    g.setFont (modal.getBaseFont (35.0f));
    // The title takes the top 100 of the dialog; components placed higher would cover it.
    g.drawText (modal.getName(), bounds.withHeight (100.0f), juce::Justification::centred, true);
}

void GUI_LookAndFeel::drawModalButton (juce::Graphics& g, juce::Button& button, Solvi::Modal& modal,
                                       bool shouldDrawButtonAsHighlighted, bool)
{
    const auto isDefault = (bool) button.getProperties().getWithDefault ("defaultButton", false);
    auto fill = isDefault ? Palette::green : juce::Colours::black.withAlpha (0.2f);
    auto text = isDefault ? Palette::dark : Palette::text;

    if (shouldDrawButtonAsHighlighted)
        fill = fill.contrasting (0.1f);

    // Comes after the highlight, so that a disabled button ends up grey and dark under the mouse
    // too.
    if (! button.isEnabled())
    {
        fill = fill.withSaturation (0.0f).withMultipliedBrightness (0.375f);
        text = text.withSaturation (0.0f).withMultipliedBrightness (0.375f);
    }

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);

    if (button.hasKeyboardFocus (false))
    {
        // Derived from the final fill, so the focus ring stands out on a green button as well as
        // on a dark one.
        g.setColour (fill.contrasting (0.5f));
        g.drawRoundedRectangle (bounds.reduced (1.0f), modal.getCornerRadius(), 2.0f);
    }

    // Text and icon scale with the button: at a height of 40 the text is 20 high and the icon gets
    // a column of 28, less 6 on every side.
    const auto font = getFont (400, bounds.getHeight() * 0.5f);
    const auto label = button.getButtonText();
    const auto textWidth = font.getStringWidthFloat (label);
    std::unique_ptr<juce::Drawable> icon;

    // An unset property reads as an empty string and leaves the button with text only; a null
    // drawable is treated the same way below.
    if (const auto iconName = button.getProperties()["icon"].toString(); iconName.isNotEmpty())
        icon = getIconDrawable (iconName);

    // Icon and text are centred together as one block.
    const auto iconWidth = icon != nullptr ? 0.7f * bounds.getHeight() : 0.0f;
    auto block = bounds.withSizeKeepingCentre (iconWidth + textWidth, bounds.getHeight());

    if (icon != nullptr)
    {
        // Black parts of the icon take the text colour, so it follows the default and disabled
        // looks.
        icon->replaceColour (juce::Colours::black, text);
        icon->drawWithin (g, block.removeFromLeft (iconWidth).reduced (bounds.getHeight() * 0.15f),
                          juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (text);
    g.setFont (font);
    g.drawText (label, block, juce::Justification::centred, false);
}
