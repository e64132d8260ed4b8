// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueuePage.h"

#include "products/ProductFilters.h"
#include "ui/screens/GUI_ProductCard.h"
#include "ui/screens/GUI_QueueHeader.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

#include <algorithm>

// Fills the content area with the products that are queued or busy. chooseProducts() sorts them
// into two lists, which getNumItems() and refreshComponentForItem() turn into rows behind the
// header at index 0. Changes of state or queue size only ask for a later refresh, and paint()
// writes a line of text when both lists are empty.
GUI_QueuePage::GUI_QueuePage (ProductManager& manager, Controller& c, ProgressFormatter& f, GUI_IconLoader& loader)
    : GUI_ContentArea (manager, c, f, loader)
{
    // Cards fade out under the queue's header, which is lower than the expansions header.
    getGrid().getViewport().getProperties().set ("fadeStart", 40);
    // Called here because virtual calls made in the base class's constructor would not yet reach
    // this class's chooseProducts().
    startShowing();
}

GUI_ContentArea::Shown GUI_QueuePage::chooseProducts()
{
    const auto& ids = productManager.getProductIds();
    auto listed = ProductFilters::passingIds ({ ids.begin(), ids.end() }, ProductFilters::lookupIn (productManager), {},
                                              ProductFilters::queuedOrBusy, juce::Time::getCurrentTime());
    // What the download window or a metered link holds is idle, yet waits like a queued one.
    for (const auto id : productManager.getHeldIds())
        if (productManager.hasProduct (id) && std::find (listed.begin(), listed.end(), id) == listed.end())
            listed.push_back (id);

    Shown shown;
    for (const auto id : listed)
    {
        const auto& category = productManager.getProduct (id).category;
        if (category == "exp")
            shown.expansions.push_back (id);
        else if (category == "main")
            shown.plugins.push_back (id);
    }

    // In the queue's order, so that a card dragged among them lands where it shows.
    ProductFilters::sortIds (shown.plugins, ProductFilters::queuePosition, productManager);
    ProductFilters::sortIds (shown.expansions, ProductFilters::queuePosition, productManager);
    return shown;
}

bool GUI_QueuePage::showsEmptyQueue() const
{
    // Judged by the lists on show, not by the queue's size, so a busy product counts as well.
    return getShownPlugins().empty() && getShownExpansions().empty();
}

void GUI_QueuePage::productStateChanged (int)
{
    refreshLater();
}

void GUI_QueuePage::queueSizeChanged (int)
{
    refreshLater();
}

//==============================================================================
int GUI_QueuePage::getNumItems()
{
    // The extra item is the header, so the count is at least 1 even with an empty queue.
    return (int) (getShownPlugins().size() + getShownExpansions().size()) + 1;
}

juce::Component* GUI_QueuePage::refreshComponentForItem (int index, bool isSelected, juce::Component* existing)
{
    if (index == 0)
    {
        // The component on offer may be null or a card; the cast gives null for both, and a new
        // header is made.
        auto* header = dynamic_cast<GUI_QueueHeader*> (existing);
        if (header == nullptr)
            header = new GUI_QueueHeader (productManager, formatter, controller);
        return placeHeader (header, existing);
    }

    // The plug-ins come first, then the expansions.
    const auto& queuedPlugins = getShownPlugins();
    // With 2 plug-ins and 3 expansions, index 3 gives i = 2, which is the first expansion.
    const auto i = (size_t) (index - 1);
    const auto id = i < queuedPlugins.size() ? queuedPlugins[i] : getShownExpansions()[i - queuedPlugins.size()];
    return cardFor (id, isSelected, existing);
}

//==============================================================================
void GUI_QueuePage::paint (juce::Graphics& g)
{
    if (! showsEmptyQueue())
        return;

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 14.0f));
    g.drawText (emptyQueueText, getLocalBounds(), juce::Justification::centred);
}

void GUI_QueuePage::paintOverChildren (juce::Graphics& g)
{
    if (dropLine.isEmpty())
        return;

    g.setColour (Palette::green);
    g.fillRoundedRectangle (dropLine.toFloat(), 1.5f);
}

//==============================================================================
bool GUI_QueuePage::isInterestedInDragSource (const SourceDetails& details)
{
    return dynamic_cast<GUI_ProductCard*> (details.sourceComponent.get()) != nullptr && details.description.isInt();
}

void GUI_QueuePage::itemDragMove (const SourceDetails& details)
{
    // Near the top or the bottom edge the page scrolls, for a queue longer than the view.
    auto& viewport = getGrid().getViewport();
    const auto inViewport = viewport.getLocalPoint (this, details.localPosition);
    viewport.autoScroll (inViewport.x, inViewport.y, 40, 8);

    const auto drop = dropAt ((int) details.description, details.localPosition);
    showDropLine (drop ? drop->line : juce::Rectangle<int>());
}

void GUI_QueuePage::itemDragExit (const SourceDetails&)
{
    showDropLine ({});
}

void GUI_QueuePage::itemDropped (const SourceDetails& details)
{
    const auto id = (int) details.description;
    const auto drop = dropAt (id, details.localPosition);
    showDropLine ({});
    if (drop)
        productManager.moveInQueue (id, drop->queuePosition);
}

void GUI_QueuePage::showDropLine (juce::Rectangle<int> line)
{
    if (line == dropLine)
        return;

    repaint (dropLine);
    dropLine = line;
    repaint (dropLine);
}

std::optional<GUI_QueuePage::Drop> GUI_QueuePage::dropAt (int id, juce::Point<int> position)
{
    const auto& shownPlugins = getShownPlugins();
    const auto inPlugins = std::find (shownPlugins.begin(), shownPlugins.end(), id) != shownPlugins.end();
    const auto& group = inPlugins ? shownPlugins : getShownExpansions();
    const auto firstItem = inPlugins ? 1 : 1 + (int) shownPlugins.size();
    const auto from = (int) (std::find (group.begin(), group.end(), id) - group.begin());
    if (from == (int) group.size())
        return std::nullopt;

    const auto cardAt = [&] (int i) -> GUI_ProductCard*
    {
        auto* holder = getGrid().getItemComponent (firstItem + i);
        return holder != nullptr ? dynamic_cast<GUI_ProductCard*> (holder->getCustomComponent()) : nullptr;
    };
    const auto boundsOf = [&] (int i)
    {
        auto* holder = getGrid().getItemComponent (firstItem + i);
        return getLocalArea (holder->getParentComponent(), holder->getBounds());
    };

    // Paused downloads are shown behind the waiting ones whatever their place: a card moves
    // among those that wait as it does, and past no running one.
    const auto paused = productManager.getProduct (id).paused.get();
    const auto movesWith = [&] (int i)
    {
        const auto* card = cardAt (i);
        return card != nullptr && card->mayMoveInQueue() && productManager.getProduct (group[(size_t) i]).paused.get() == paused;
    };
    if (! movesWith (from))
        return std::nullopt;

    auto first = from, last = from;
    while (first > 0 && movesWith (first - 1))
        --first;
    while (last + 1 < (int) group.size() && movesWith (last + 1))
        ++last;

    // The place is before the first card the pointer is left of in its row, or above.
    constexpr int halfRowGap = 8;
    auto at = last + 1;
    for (int i = first; i <= last; ++i)
    {
        const auto card = boundsOf (i);
        if (position.y < card.getY() - halfRowGap || (position.y < card.getBottom() + halfRowGap && position.x < card.getCentreX()))
        {
            at = i;
            break;
        }
    }
    if (at == from || at == from + 1)
        return std::nullopt;

    // In the stored queue the product goes before the card it lands before, or after the
    // last one; counted without the product itself.
    const auto anchor = group[(size_t) juce::jmin (at, last)];
    int anchorPosition = 0;
    for (const auto& entry : productManager.getStoredQueue().getEntries())
    {
        if (entry.id == anchor)
            break;
        anchorPosition += entry.id != id ? 1 : 0;
    }

    const auto beside = boundsOf (juce::jmin (at, last));
    const auto lineX = at <= last ? beside.getX() - spacing / 2 : beside.getRight() + spacing / 2;
    return Drop { anchorPosition + (at > last ? 1 : 0), { lineX - 2, beside.getY(), 4, beside.getHeight() } };
}
