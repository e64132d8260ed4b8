// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueueHeader.h"

#include "ui/screens/Controller.h"
#include "products/ProductManager.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

// Keeps the queue's title row in step with the batch. The formatter's notifications run update(),
// which shows or hides the bar and the cancel button and repaints; paint() asks the manager again
// before it draws the download line. The destructor ends the subscription, whose callback uses
// this.
GUI_QueueHeader::GUI_QueueHeader (ProductManager& manager, ProgressFormatter& f, Controller& controller)
    : productManager (manager), formatter (f)
{
    setName ("queue");
    setSize (0, height);
    addAndMakeVisible (title);

    progressBar.setTrackColour (Palette::dark.withAlpha (0.2f));
    addChildComponent (progressBar);

    cancelButton.setIconName (Solvi::Icons::cancel);
    cancelButton.setColours (juce::Colours::transparentBlack, juce::Colour (0xffff662a));
    // Shift is read at the click; the controller is held by reference and must outlive the button.
    cancelButton.onClick = [&controller] { controller.stopAllDownloads (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    addChildComponent (cancelButton);

    formatter.addSubscriber (this, [this] { update(); });
    // Sets the first state without waiting for a notification.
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
    progressBar.setFraction (formatter.getFraction());
    repaint();
}

void GUI_QueueHeader::paint (juce::Graphics& g)
{
    if (! productManager.hasWaitingDownloads())
        return;

    formatter.createDownloadLine (getLookAndFeel(), Palette::text.withAlpha (0.6f))
        .draw (g, juce::Rectangle<float> (132.0f, 0.0f, (float) getWidth() - 224.0f, 26.0f));
}

void GUI_QueueHeader::resized()
{
    title.setBounds (0, 0, 471, 40);
    // The constructor sets a width of 0, hence the lower limit.
    progressBar.setBounds (130, 28, juce::jmax (0, getWidth() - 220), 4);
    // At width 700 the bar ends at 610, so the button spans 593 to 606, 4 pixels above the bar.
    cancelButton.setBounds (progressBar.getRight() - 4 - 13, progressBar.getY() - 13 - 4, 13, 13);
}
