// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ContentArea.h"

#include "products/ProductFilters.h"
#include "ui/screens/GUI_ExpHeader.h"
#include "ui/screens/GUI_PluginHeader.h"
#include "ui/screens/GUI_ProductCard.h"
#include "ui/screens/GUI_QueueHeader.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

#include <set>

GUI_ContentArea::GUI_ContentArea (ProductManager& manager, Controller& c, Metadata& m, ProgressFormatter& f,
                                  GUI_IconLoader& loader, const juce::String& familyName)
    : productManager (manager), controller (c), metadata (m), formatter (f), iconLoader (loader), family (familyName)
{
    grid.horizontalSpacing = spacing;
    grid.verticalSpacing = spacing;
    grid.setWantsKeyboardFocus (false);
    grid.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    grid.getViewport().setScrollBarThickness (12);
    grid.setModel (this);
    addAndMakeVisible (grid);

    productManager.addListener (this);
    refresh();
}

GUI_ContentArea::~GUI_ContentArea()
{
    productManager.removeListener (this);
}

GUI_ExpHeader* GUI_ContentArea::getExpHeader() const
{
    return expHeader.getComponent();
}

GUI_PluginHeader* GUI_ContentArea::getPluginHeader() const
{
    return pluginHeader.getComponent();
}

//==============================================================================
void GUI_ContentArea::refresh()
{
    const auto& ids = productManager.getProductIds();
    const auto passing = ProductFilters::passingIds ({ ids.begin(), ids.end() }, ProductFilters::lookupIn (productManager),
                                                     searchText, filterMode, juce::Time::getCurrentTime());
    const std::set<int> passes (passing.begin(), passing.end());

    plugins.clear();
    expansions.clear();
    hasExpansions = false;

    for (const auto id : productManager.getProductIds())
    {
        const auto& product = productManager.getProduct (id);
        if (family.isNotEmpty() && ! product.family.equalsIgnoreCase (family))
            continue;

        if (product.category == "exp")
        {
            hasExpansions = true;
            if (passes.count (id) > 0)
                expansions.push_back (id);
        }
        else if (product.category == "main" && (! queueMode || passes.count (id) > 0))
        {
            plugins.push_back (id);
        }
    }

    ProductFilters::sortIds (expansions, sortMode, productManager);
    cardPictures.reshuffle ([this] { grid.updateContent(); });
    pinExpHeader();
    repaint();
}

void GUI_ContentArea::setQueueMode (bool shouldShowQueue)
{
    queueMode = shouldShowQueue;
    // Cards fade out under the queue's header, which is lower than the expansions header.
    if (queueMode)
        grid.getViewport().getProperties().set ("fadeStart", 40);
    refresh();
}

void GUI_ContentArea::setModes (int newFilterMode, int newSortMode)
{
    filterMode = newFilterMode;
    sortMode = newSortMode;

    if (expHeader != nullptr)
        expHeader->setModes (filterMode, sortMode);

    refresh();
}

void GUI_ContentArea::setIconView (bool shouldShowIcons)
{
    iconView = shouldShowIcons;
    grid.updateContent();
    pinExpHeader();
}

bool GUI_ContentArea::showsEmptyQueue() const
{
    return queueMode && plugins.empty() && expansions.empty();
}

void GUI_ContentArea::productStateChanged (int)
{
    // Only a page whose view depends on the states must read them again; cards repaint
    // themselves.
    if (queueMode || filterMode != ProductFilters::owned)
        triggerAsyncUpdate();
}

void GUI_ContentArea::queueSizeChanged (int)
{
    if (queueMode)
        triggerAsyncUpdate();
}

//==============================================================================
int GUI_ContentArea::getNumItems()
{
    const auto shown = (int) expansions.size();

    if (queueMode)
        return (int) plugins.size() + shown + 1;

    if (! plugins.empty())
        return hasExpansions ? shown + 2 : 1;

    return hasExpansions ? shown + 1 : 0;
}

int GUI_ContentArea::expHeaderIndex() const
{
    return queueMode || ! hasExpansions ? -1 : (plugins.empty() ? 0 : 1);
}

int GUI_ContentArea::headerWidth()
{
    auto& viewport = grid.getViewport();
    return juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness() - 84);
}

juce::Component* GUI_ContentArea::refreshComponentForItem (int index, bool isSelected, juce::Component* existing)
{
    if (queueMode)
    {
        if (index == 0)
            return headerFor (index, existing);

        const auto i = (size_t) (index - 1);
        const auto id = i < plugins.size() ? plugins[i] : expansions[i - plugins.size()];
        return cardFor (id, isSelected, existing, true);
    }

    // Without plug-ins the expansions header is the first item.
    const auto k = index + (plugins.empty() ? 1 : 0);
    if (k < 2)
        return headerFor (k, existing);

    return cardFor (expansions[(size_t) (k - 2)], isSelected, existing, iconView);
}

juce::Component* GUI_ContentArea::headerFor (int kind, juce::Component* existing)
{
    juce::Component* header = nullptr;

    if (queueMode)
    {
        auto* queueHeader = dynamic_cast<GUI_QueueHeader*> (existing);
        if (queueHeader == nullptr)
            queueHeader = new GUI_QueueHeader (productManager, formatter, controller);
        header = queueHeader;
    }
    else if (kind == 0)
    {
        auto* plugin = dynamic_cast<GUI_PluginHeader*> (existing);
        if (plugin == nullptr)
            plugin = new GUI_PluginHeader (productManager, controller, metadata);
        plugin->setPlugins (plugins);
        pluginHeader = plugin;
        header = plugin;
    }
    else
    {
        auto* exp = dynamic_cast<GUI_ExpHeader*> (existing);
        if (exp == nullptr)
        {
            exp = new GUI_ExpHeader (productManager, formatter, controller);
            exp->setModes (filterMode, sortMode);
            exp->onFilterChange = [this] (int newFilterMode, int newSortMode) { setModes (newFilterMode, newSortMode); };
            exp->onSearchChange = [this] (const juce::String& text)
            {
                searchText = text;
                refresh();
            };
            exp->onViewChange = [this] (bool icons) { setIconView (icons); };
        }
        exp->setProductIds (expansions);
        expHeader = exp;
        header = exp;
    }

    if (header != existing)
        delete existing;

    header->setSize (headerWidth(), header->getHeight());
    return header;
}

juce::Component* GUI_ContentArea::cardFor (int productId, bool isSelected, juce::Component* existing, bool iconViewCard)
{
    auto* card = dynamic_cast<GUI_ProductCard*> (existing);
    if (card == nullptr)
    {
        delete existing;
        card = new GUI_ProductCard (productManager, controller, iconLoader);
    }

    card->setProduct (productId, isSelected, iconViewCard);

    // A row of the list ends where the headers end.
    if (! iconViewCard)
        card->setSize (headerWidth(), card->getHeight());

    return card;
}

//==============================================================================
bool GUI_ContentArea::layoutItems()
{
    auto& viewport = grid.getViewport();
    const auto limit = viewport.getWidth() - viewport.getScrollBarThickness() - 28;
    const auto headerIndex = expHeaderIndex();

    int x = rowStart, y = 0, rowBottom = 0;
    bool rowEmpty = true, lastWasCard = false;

    for (int i = 0; i < grid.getNumItems(); ++i)
    {
        auto* holder = grid.getItemComponent (i);
        if (holder == nullptr)
            continue;

        if (! rowEmpty && limit < x + holder->getWidth())
        {
            const auto gap = ! lastWasCard ? grid.verticalSpacing : (iconView || queueMode ? grid.verticalSpacing - 20 : 5);
            y = rowBottom + gap;
            x = rowStart;
            rowEmpty = true;
        }

        holder->setTopLeftPosition (x, y);
        if (i == headerIndex)
            expHeaderRowY = y;

        x += holder->getWidth() + grid.horizontalSpacing;
        rowBottom = rowEmpty ? holder->getBottom() : juce::jmax (rowBottom, holder->getBottom());
        rowEmpty = false;
        lastWasCard = dynamic_cast<GUI_ProductCard*> (holder->getCustomComponent()) != nullptr;
    }

    pinExpHeader();
    cardPictures.viewChanged();
    return true;
}

std::optional<juce::Point<int>> GUI_ContentArea::getContentSize()
{
    juce::Point<int> extent;
    for (int i = 0; i < grid.getNumItems(); ++i)
        if (auto* holder = grid.getItemComponent (i))
            extent = { juce::jmax (extent.x, holder->getRight()), juce::jmax (extent.y, holder->getBottom()) };

    // Room to scroll the expansions header up to the top, however few cards there are.
    if (! queueMode && hasExpansions)
        extent.y = juce::jmax (extent.y, grid.getHeight() + 267);

    return extent;
}

void GUI_ContentArea::gridWasScrolled()
{
    pinExpHeader();
    cardPictures.viewChanged();
}

void GUI_ContentArea::pinExpHeader()
{
    // The queue's header stays too: its cards fade out beneath it.
    const auto index = queueMode ? 0 : expHeaderIndex();
    auto* holder = index >= 0 ? grid.getItemComponent (index) : nullptr;
    if (holder == nullptr)
        return;

    const auto rowY = queueMode ? 0 : expHeaderRowY;
    holder->setTopLeftPosition (holder->getX(), juce::jmax (rowY, grid.getViewport().getViewPositionY()));
    holder->toFront (false);
}

//==============================================================================
void GUI_ContentArea::paint (juce::Graphics& g)
{
    if (! showsEmptyQueue())
        return;

    g.setColour (Palette::text);
    g.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 14.0f));
    g.drawText (emptyQueueText, getLocalBounds(), juce::Justification::centred);
}

void GUI_ContentArea::resized()
{
    grid.setBounds (getLocalBounds());
    // The headers follow the width; the grid lays out again when its viewport resizes.
    grid.updateContent();
    pinExpHeader();
}
