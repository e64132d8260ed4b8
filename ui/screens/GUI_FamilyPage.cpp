// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_FamilyPage.h"

#include "products/ProductFilters.h"
#include "ui/screens/GUI_ExpHeader.h"
#include "ui/screens/GUI_PluginHeader.h"

// Turns one family's products into grid items: a header for its plug-ins, a header for its
// expansions and a card per expansion let through. chooseProducts() builds the two lists and sets
// hasExpansions, which the item count, the pinned index and the content size are worked out from,
// so it must run before them. The modes and the search text live in the page, and a change to them
// goes through refresh().
GUI_FamilyPage::GUI_FamilyPage (ProductManager& manager, Controller& c, Metadata& m, ProgressFormatter& f,
                                GUI_IconLoader& loader, const juce::String& familyName)
    : GUI_ContentArea (manager, c, f, loader), metadata (m), family (familyName)
{
    // The base constructor could not do this itself: while it runs, virtual calls do not yet reach
    // chooseProducts() and the other overrides here.
    startShowing();
}

GUI_ExpHeader* GUI_FamilyPage::getExpHeader() const
{
    return expHeader.getComponent();
}

bool GUI_FamilyPage::focusSearch()
{
    if (expHeader == nullptr)
        return false;

    expHeader->getSearchBox().getEditor().grabKeyboardFocus();
    return true;
}

GUI_PluginHeader* GUI_FamilyPage::getPluginHeader() const
{
    return pluginHeader.getComponent();
}

GUI_ContentArea::Shown GUI_FamilyPage::chooseProducts()
{
    Shown shown;
    std::vector<int> familyExpansions;

    for (const auto id : productManager.getProductIds())
    {
        const auto& product = productManager.getProduct (id);
        if (! product.family.equalsIgnoreCase (family))
            continue;

        if (product.category == "exp")
            familyExpansions.push_back (id);
        else if (product.category == "main")
            shown.plugins.push_back (id);
    }

    // The expansions header stays while the search or the filter lets none through.
    hasExpansions = ! familyExpansions.empty();
    shown.expansions = ProductFilters::passingIds (familyExpansions, ProductFilters::lookupIn (productManager), searchText,
                                                   filterMode, juce::Time::getCurrentTime());
    ProductFilters::sortIds (shown.expansions, sortMode, productManager);
    return shown;
}

void GUI_FamilyPage::setModes (int newFilterMode, int newSortMode)
{
    filterMode = newFilterMode;
    sortMode = newSortMode;

    // A header made later takes the modes from the members in expHeaderFor().
    if (expHeader != nullptr)
        expHeader->setModes (filterMode, sortMode);

    refresh();
}

void GUI_FamilyPage::setIconView (bool shouldShowIcons)
{
    iconView = shouldShowIcons;
    // The choice of products stays the same, so the grid is updated without filtering and sorting
    // again.
    getGrid().updateContent();
    pinHeader();
}

void GUI_FamilyPage::productStateChanged (int)
{
    // Only a filter that looks at the states must read them again; cards repaint themselves.
    if (filterMode != ProductFilters::owned)
        refreshLater();
}

//==============================================================================
int GUI_FamilyPage::getNumItems()
{
    const auto shown = (int) getShownExpansions().size();

    // All plug-ins share one header item: with plug-ins and 5 expansions shown there are 7 items,
    // and still 2 when the filter lets no expansion through.
    if (! getShownPlugins().empty())
        return hasExpansions ? shown + 2 : 1;

    return hasExpansions ? shown + 1 : 0;
}

int GUI_FamilyPage::pinnedIndex() const
{
    return ! hasExpansions ? -1 : (getShownPlugins().empty() ? 0 : 1);
}

juce::Component* GUI_FamilyPage::refreshComponentForItem (int index, bool isSelected, juce::Component* existing)
{
    // Without plug-ins the expansions header is the first item.
    const auto k = index + (getShownPlugins().empty() ? 1 : 0);
    if (k == 0)
        return pluginHeaderFor (existing);
    if (k == 1)
        return expHeaderFor (existing);

    // Two places are taken by the headers: with plug-ins, index 2 gives k = 2 and the first
    // expansion; without them, index 1 does.
    return cardFor (getShownExpansions()[(size_t) (k - 2)], isSelected, existing);
}

juce::Component* GUI_FamilyPage::pluginHeaderFor (juce::Component* existing)
{
    auto* plugin = dynamic_cast<GUI_PluginHeader*> (existing);
    if (plugin == nullptr)
        plugin = new GUI_PluginHeader (productManager, controller, metadata);
    plugin->setPlugins (getShownPlugins());
    pluginHeader = plugin;
    return placeHeader (plugin, existing);
}

juce::Component* GUI_FamilyPage::expHeaderFor (juce::Component* existing)
{
    auto* exp = dynamic_cast<GUI_ExpHeader*> (existing);
    if (exp == nullptr)
    {
        exp = new GUI_ExpHeader (productManager, formatter, controller);
        // Set before the callbacks are connected, so that it cannot lead back into setModes() and
        // refresh() while the grid is asking for this item.
        exp->setModes (filterMode, sortMode);
        exp->onFilterChange = [this] (int newFilterMode, int newSortMode) { setModes (newFilterMode, newSortMode); };
        exp->onSearchChange = [this] (const juce::String& text)
        {
            searchText = text;
            refresh();
        };
        exp->onViewChange = [this] (bool icons) { setIconView (icons); };
    }
    // Done for a reused header too, as the bulk actions must act on the expansions shown now.
    exp->setProductIds (getShownExpansions());
    expHeader = exp;
    return placeHeader (exp, existing);
}

// With expansions, a grid 600 high gets content at least 867 high, which leaves 267 to scroll.
std::optional<juce::Point<int>> GUI_FamilyPage::getContentSize()
{
    auto extent = GUI_ContentArea::getContentSize();

    // Room to scroll the expansions header up to the top, however few cards there are.
    if (hasExpansions)
        extent->y = juce::jmax (extent->y, getGrid().getHeight() + 267);

    return extent;
}
