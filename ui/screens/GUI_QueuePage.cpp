// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_QueuePage.h"

#include "products/ProductFilters.h"
#include "ui/screens/GUI_QueueHeader.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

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
    Shown shown;
    for (const auto id : ProductFilters::passingIds ({ ids.begin(), ids.end() }, ProductFilters::lookupIn (productManager), {},
                                                     ProductFilters::queuedOrBusy, juce::Time::getCurrentTime()))
    {
        // Products of other categories get no card.
        const auto& category = productManager.getProduct (id).category;
        if (category == "exp")
            shown.expansions.push_back (id);
        else if (category == "main")
            shown.plugins.push_back (id);
    }

    // Only the expansions are put in queue order; the plug-ins keep the order passingIds() gave
    // them.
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
