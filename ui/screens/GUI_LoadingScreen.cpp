// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_LoadingScreen.h"

#include "diagnostics/Logging.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Shows a spinner with one centred line of text, or the text alone once told that the account has
// no products, and logs the time since its construction whenever it is hidden.
GUI_LoadingScreen::GUI_LoadingScreen()
{
    spinner.setColour (Solvi::Spinner::indicatorColourId, Palette::text);
    addAndMakeVisible (spinner);
}

void GUI_LoadingScreen::setNoProducts (bool accountOwnsNothing)
{
    noProducts = accountOwnsNothing;
    spinner.setVisible (! noProducts);
    repaint();
}

juce::String GUI_LoadingScreen::getText() const
{
    return noProducts ? "There are no products in your account." : "Updating product catalog...";
}

void GUI_LoadingScreen::paint (juce::Graphics& g)
{
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        g.setFont (solvi->getFont (500, 14.0f));

    g.setColour (Palette::text);
    g.drawText (getText(), getLocalBounds(), juce::Justification::centred);
}

void GUI_LoadingScreen::resized()
{
    // 250 wide and 8 high, centred across and starting 20 below the middle, which keeps it clear
    // of the text on the centre line. At a width of 800 it starts at x = 275.
    spinner.setBounds ((getWidth() - 250) / 2, getHeight() / 2 + 20, 250, 8);
}

void GUI_LoadingScreen::visibilityChanged()
{
    // How long the window took from start to a usable page: support reads it in the log.
    if (! isVisible())
        Solvi::log (juce::String::formatted ("Start up time: %.1fms", juce::Time::getMillisecondCounterHiRes() - startTime),
                    Solvi::logInfo);
}
