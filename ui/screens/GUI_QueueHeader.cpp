// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueueHeader.h"

#include "ui/screens/Controller.h"
#include "products/ProductManager.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

#include <algorithm>

GUI_QueueHeader::GUI_QueueHeader (ProductManager& manager, ProgressFormatter& f, Controller& controller)
    : productManager (manager), formatter (f)
{
    setName ("queue");
    setSize (0, height);
    addAndMakeVisible (title);

    progressBar.setTrackColour (Palette::dark.withAlpha (0.2f));
    // Added hidden, like the buttons below; the update() that ends the constructor decides what
    // shows.
    addChildComponent (progressBar);

    cancelButton.setIconName (Solvi::Icons::cancel);
    cancelButton.setColours (juce::Colours::transparentBlack, juce::Colour (0xffff662a));
    // Shift is read at the moment of the click. The lambda holds the controller by reference, so
    // the controller must outlive this header.
    cancelButton.onClick = [&controller] { controller.stopAllDownloads (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    addChildComponent (cancelButton);

    for (auto* button : { &pauseAllButton, &resumeAllButton, &startNowButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, Palette::text.withAlpha (0.8f));
        addChildComponent (*button);
    }
    pauseAllButton.onClick = [this] { productManager.pauseAll(); };
    resumeAllButton.onClick = [this] { productManager.resumeAll(); };
    startNowButton.setColour (juce::TextButton::textColourOffId, Palette::green);
    startNowButton.onClick = [this] { productManager.startHeldNow(); };

    formatter.addSubscriber (this, [this] { update(); });
    update();
}

GUI_QueueHeader::~GUI_QueueHeader()
{
    formatter.removeSubscriber (this);
}

void GUI_QueueHeader::update()
{
    const auto waiting = productManager.hasWaitingDownloads();
    progressBar.setVisible (waiting);
    cancelButton.setVisible (waiting);
    pauseAllButton.setVisible (waiting);
    const auto& kept = productManager.getStoredQueue().getEntries();
    // Asked of the stored queue and not of waiting: one paused entry is enough, even when no
    // download waits.
    resumeAllButton.setVisible (std::any_of (kept.begin(), kept.end(), [] (const auto& entry) { return entry.paused; }));
    progressBar.setFraction (formatter.getFraction());
    waitingReason = productManager.getWaitingReason();

    // Only beside the reason, which shows while nothing is queued.
    const auto window = productManager.isOutsideDownloadWindow();
    startNowButton.setButtonText (window ? "Start now" : "Download anyway");
    startNowButton.setTooltip (window ? "Download what waits now, outside the download window, until the queue is empty"
                                      : "Download what waits now, on the metered connection, until the queue is empty");
    startNowButton.setVisible (waitingReason.isNotEmpty() && ! waiting);
    // The button's width follows its text and its place follows the reason, and both may just have
    // changed.
    placeStartNowButton();
    repaint();
}

juce::Font GUI_QueueHeader::reasonFont()
{
    return Solvi::LookAndFeel::fontFor (*this, 400, 13.0f);
}

void GUI_QueueHeader::placeStartNowButton()
{
    constexpr int reasonX = 132;
    const auto width = startNowButton.getBestWidthForHeight (22) + 16;
    const auto x = reasonX + juce::roundToInt (reasonFont().getStringWidthFloat (waitingReason)) + 12;
    // Beside the reason, but kept 8 px inside the right edge and, in a narrow header, not left of
    // 132. With a width of 800 and a button of 100 the limit is 692: a reason 200 px wide gives
    // 132 + 200 + 12 = 344, which stands, and one of 600 gives 744, which is pulled back to 692.
    startNowButton.setBounds (juce::jmin (x, juce::jmax (reasonX, getWidth() - width - 8)), 2, width, 22);
}

void GUI_QueueHeader::paint (juce::Graphics& g)
{
    if (! productManager.hasWaitingDownloads())
    {
        // Where the download line would be: nothing moves, and this is why.
        g.setColour (Palette::text.withAlpha (0.6f));
        g.setFont (reasonFont());
        // Starting at 132, a width of X - 140 ends 8 px before the resume button. That button has
        // its bounds from resized() even while it is hidden.
        g.drawText (waitingReason, juce::Rectangle<float> (132.0f, 0.0f, (float) resumeAllButton.getX() - 140.0f, 26.0f),
                    juce::Justification::centredLeft, true);
        return;
    }

    formatter.createDownloadLine (getLookAndFeel(), Palette::text.withAlpha (0.6f))
        .draw (g, juce::Rectangle<float> (132.0f, 0.0f, (float) resumeAllButton.getX() - 140.0f, 26.0f));
}

void GUI_QueueHeader::resized()
{
    title.setBounds (0, 0, 471, 40);
    // The order matters, as each piece is placed from the one before it. At a width of 800 the bar
    // ends at 130 + 580 = 710, the stop button starts at 693, the pause button at 601 and the
    // resume button at 513.
    progressBar.setBounds (130, 28, juce::jmax (0, getWidth() - 220), 4);
    cancelButton.setBounds (progressBar.getRight() - 4 - 13, progressBar.getY() - 13 - 4, 13, 13);
    // Left of the stop button, at the end of the download line.
    pauseAllButton.setBounds (cancelButton.getX() - 8 - 84, 2, 84, 22);
    resumeAllButton.setBounds (pauseAllButton.getBounds().translated (-88, 0));
    placeStartNowButton();
}
