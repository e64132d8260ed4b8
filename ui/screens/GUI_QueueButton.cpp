// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueueButton.h"

#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

// Draws a sidebar button by hand from the figures of a ProgressFormatter, over a thin child
// progress bar. The constructor subscribes to the formatter with this as the key; each
// notification moves the bar and asks for a repaint, and paintButton() then reads the texts and
// the count afresh, so none of them is cached here. The destructor has to unsubscribe, because the
// callback captures this.
GUI_QueueButton::GUI_QueueButton (ProgressFormatter& f)
    : juce::TextButton ("Queued..."), formatter (f)
{
    // Buttons under the same parent with group 1 exclude one another: turning one on turns the
    // others off, and a click on the one that is on leaves it on.
    setRadioGroupId (1);
    setClickingTogglesState (true);
    progressBar.setBounds (12, 40, 125, 2);
    addAndMakeVisible (progressBar);

    formatter.addSubscriber (this, [this]
    {
        progressBar.setFraction (formatter.getFraction());
        repaint();
    });
}

GUI_QueueButton::~GUI_QueueButton()
{
    formatter.removeSubscriber (this);
}

juce::String GUI_QueueButton::getBadgeText() const
{
    return juce::String (formatter.getWaitingCount());
}

void GUI_QueueButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // The toggled state is tested first, so the selected button looks the same under the mouse or
    // pressed.
    const auto background = getToggleState() ? Palette::header
                          : (highlighted || down) ? Palette::header.withMultipliedAlpha (0.5f)
                                                  : Palette::queueButton;
    g.setColour (background);
    g.fillRoundedRectangle (bounds, 8.0f);

    const auto font = Solvi::LookAndFeel::fontFor (*this, 500, 14.0f);
    g.setColour (Palette::text);
    g.setFont (font);

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        g.fillPath (solvi->getIconPath (Solvi::Icons::queue, { 10.0f, 10.0f, 20.0f, 20.0f }));

    g.drawText (getButtonText(), juce::Rectangle<float> (40.0f, 10.0f, bounds.getWidth() - 40.0f, 20.0f), juce::Justification::centredLeft, true);

    const juce::Rectangle<float> progressLine (10.0f, 43.0f, bounds.getWidth() - 20.0f, 20.0f);
    g.drawText (formatter.getDone(), progressLine, juce::Justification::centredLeft, true);
    g.drawText (formatter.getPercent(), progressLine, juce::Justification::centredRight, true);

    // The badge: a circle for one digit, a pill for more.
    const auto count = getBadgeText();
    const auto textWidth = font.getStringWidthFloat (count);
    // The text gets 5 px on each side, with 20 as the least width. A count 7 px wide gives w = 20
    // and a badge of 16; one 16 px wide gives w = 26 and a badge of 22. The right edge stays 12 px
    // from the button's edge in both cases.
    const auto w = juce::jmax (textWidth + 10.0f, 20.0f);
    const juce::Rectangle<float> badge (bounds.getWidth() - w - 8.0f, 12.0f, w - 4.0f, 16.0f);

    if (textWidth + 10.0f > 20.0f)
        g.fillRoundedRectangle (badge, 5.0f);
    else
        g.fillEllipse (badge.withSizeKeepingCentre (16.0f, 16.0f));

    // Drawn in the button's background colour, the count looks cut out of the badge.
    g.setColour (background);
    g.drawText (count, badge, juce::Justification::centred, false);
}
