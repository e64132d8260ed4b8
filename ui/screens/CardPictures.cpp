// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/CardPictures.h"

#include "ui/screens/GUI_ProductCard.h"

#include <algorithm>
#include <map>

namespace
{
/** How often the work is taken up between frames, and how long each turn may take: short
    enough that a frame due meanwhile is hardly held up. */
constexpr int tickMs = 4;
constexpr double turnMs = 3.0;
} // namespace

CardPictures::CardPictures (Solvi::GridView& gridToWatch, GUI_IconLoader& loader)
    : grid (gridToWatch), iconLoader (loader)
{
    iconLoader.addListener (this);
}

CardPictures::~CardPictures()
{
    iconLoader.removeListener (this);
}

void CardPictures::viewChanged()
{
    // The cards out of view are not painted, and follow when a scroll brings them in.
    const auto view = grid.getViewport().getViewArea();
    forEachCard ([&view] (juce::Component& holder, GUI_ProductCard& card)
                 {
                     if (holder.isVisible() && view.intersects (holder.getBounds()))
                         card.followPlace();
                 });
    ticksWithoutScale = 0;
    if (! isTimerRunning())
        startTimer (tickMs);
}

template <typename Visit>
void CardPictures::forEachCard (Visit&& visit)
{
    for (int i = 0; i < grid.getNumItems(); ++i)
        if (auto* holder = grid.getItemComponent (i))
            if (auto* card = dynamic_cast<GUI_ProductCard*> (holder->getCustomComponent()))
                visit (*holder, *card);
}

void CardPictures::reshuffle (const std::function<void()>& change)
{
    std::map<int, GUI_ProductCard::Picture> pictures;
    forEachCard ([&pictures] (juce::Component&, GUI_ProductCard& card)
                 {
                     if (card.getPictureScale() > 0.0f)
                         pictures[card.getProductId()] = card.getPicture();
                 });

    change();

    forEachCard ([&pictures] (juce::Component&, GUI_ProductCard& card)
                 {
                     if (const auto it = pictures.find (card.getProductId()); it != pictures.end())
                         card.adoptPicture (it->second);
                 });
    viewChanged();
}

void CardPictures::timerCallback()
{
    const auto view = grid.getViewport().getViewArea();
    if (view.isEmpty() || ! grid.isVisible())
    {
        stopTimer();
        return;
    }

    // Half a view ahead in each direction is drawn; beyond two views pictures are let go.
    // The products' images serve to draw the pictures and stay for the cards in view only
    // (a pointer over a card draws it anew), and for those ahead until they are drawn.
    const auto ahead = view.expanded (0, view.getHeight() / 2);
    const auto kept = view.expanded (0, view.getHeight() * 2);

    // The scale is the one the cards in view were drawn at. Until one was (the page is
    // about to be painted for the first time), it is asked again for up to a second.
    float scale = 0.0f;
    forEachCard ([&] (juce::Component& holder, GUI_ProductCard& card)
                 {
                     if (! holder.isVisible())
                         return;
                     if (! kept.intersects (holder.getBounds()))
                         card.dropPicture();
                     else if (view.intersects (holder.getBounds()))
                         scale = std::max (scale, card.getPictureScale());
                 });
    if (scale <= 0.0f)
    {
        if (++ticksWithoutScale * tickMs > 1000)
            stopTimer();
        return;
    }
    ticksWithoutScale = 0;

    struct Waiting
    {
        GUI_ProductCard* card;
        int distance;
    };
    std::vector<Waiting> waiting;

    forEachCard ([&] (juce::Component& holder, GUI_ProductCard& card)
                 {
                     const auto bounds = holder.getBounds();
                     if (! holder.isVisible() || view.intersects (bounds) || ! kept.intersects (bounds))
                         return;
                     if (! ahead.intersects (bounds) || (card.getPictureScale() == scale && card.pictureHasCover()))
                         card.releaseImages();
                     else if (card.getPictureScale() != scale)
                         waiting.push_back ({ &card, bounds.getY() < view.getY() ? view.getY() - bounds.getBottom()
                                                                               : bounds.getY() - view.getBottom() });
                 });

    std::sort (waiting.begin(), waiting.end(), [] (const auto& a, const auto& b) { return a.distance < b.distance; });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto next = waiting.begin();

    while (next != waiting.end() && juce::Time::getMillisecondCounterHiRes() - start < turnMs)
        next++->card->preparePicture (scale);

    // A picture drawn before its product's icon was decoded is drawn again once it is
    // (the card drops it then); the images of those drawn now go at the next turn.
    const auto done = waiting.empty() && ! iconLoader.isDecoding();
    if (done)
        stopTimer();
}
