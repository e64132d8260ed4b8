// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_IconLoader.h"
#include "ui/toolkit/GridView.h"

/** Keeps the pictures of a grid's cards ready just beyond what is seen, so that a scroll
    only copies them. Between frames it draws the cards about to come into view, nearest
    first and a few milliseconds at a time; a card drawn for the first time inside a frame
    made the frame that brought a new row three times as long as the others. Cards far
    out of view let go of their pictures and of their products' images, so that a long
    page does not keep them all; an icon decoded meanwhile brings its card's picture
    up to date before the card comes into view. */
class CardPictures final : private juce::Timer,
                           private GUI_IconLoader::Listener
{
public:
    CardPictures (Solvi::GridView& grid, GUI_IconLoader& iconLoader);
    ~CardPictures() override;

    /** The view moved, or the cards were laid out or changed. */
    void viewChanged();

    /** Runs a change that puts other products on the cards (a filter, a sort). A card
        that then shows a product another card showed before takes over that picture
        instead of drawing its own: a letter typed into the search box otherwise drew
        every card in view again. */
    void reshuffle (const std::function<void()>& change);

private:
    void timerCallback() override;
    void iconLoaded (int) override { viewChanged(); }
    template <typename Visit>
    void forEachCard (Visit&& visit);

    Solvi::GridView& grid;
    GUI_IconLoader& iconLoader;
    int ticksWithoutScale = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardPictures)
};
