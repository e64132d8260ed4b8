// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ContentArea.h"

#include "ui/screens/GUI_ProductCard.h"

// Fills a grid with headers and product cards and flows them in rows. The grid gets its model only
// in startShowing, because the page's virtual methods cannot be called while this base is being
// constructed. A refresh takes new lists from chooseProducts and updates the grid inside
// reshuffle, so that drawn pictures follow their products. Layout records the pinned header's own
// row in pinnedRowY, and pinHeader weighs that against the scroll position, after a layout as
// after a scroll.
GUI_ContentArea::GUI_ContentArea (ProductManager& manager, Controller& c, ProgressFormatter& f, GUI_IconLoader& loader)
    : productManager (manager), controller (c), formatter (f), iconLoader (loader)
{
    grid.horizontalSpacing = spacing;
    grid.verticalSpacing = spacing;
    grid.setWantsKeyboardFocus (false);
    grid.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    grid.getViewport().setScrollBarThickness (12);
    addAndMakeVisible (grid);

    productManager.addListener (this);
}

GUI_ContentArea::~GUI_ContentArea()
{
    productManager.removeListener (this);
    // The page that answered the grid's questions is gone already; the grid, let go below,
    // must not ask any more.
    grid.setModel (nullptr);
}

void GUI_ContentArea::startShowing()
{
    grid.setModel (this);
    refresh();
}

//==============================================================================
void GUI_ContentArea::refresh()
{
    auto shown = chooseProducts();
    // Both lists are replaced before the grid updates, so its model answers from the new products.
    plugins = std::move (shown.plugins);
    expansions = std::move (shown.expansions);

    cardPictures.reshuffle ([this] { grid.updateContent(); });
    pinHeader();
    repaint();
}

int GUI_ContentArea::headerWidth()
{
    auto& viewport = grid.getViewport();
    // A viewport 900 wide with a bar of 12 gives 804; a very narrow one gives 0 rather than a
    // negative width.
    return juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness() - 84);
}

juce::Component* GUI_ContentArea::placeHeader (juce::Component* header, juce::Component* existing)
{
    // The component being replaced is deleted here, and deleting null is harmless. The header
    // itself must not be null.
    if (header != existing)
        delete existing;

    header->setSize (headerWidth(), header->getHeight());
    return header;
}

juce::Component* GUI_ContentArea::cardFor (int productId, bool isSelected, juce::Component* existing)
{
    // The cast gives null for no component and for one that is not a card; either way a new card
    // is made, while an existing card is reused for the new product.
    auto* card = dynamic_cast<GUI_ProductCard*> (existing);
    if (card == nullptr)
    {
        delete existing;
        card = new GUI_ProductCard (productManager, controller, iconLoader);
    }

    const auto icons = showsIcons();
    card->setProduct (productId, isSelected, icons);

    // A row of the list ends where the headers end.
    if (! icons)
        card->setSize (headerWidth(), card->getHeight());

    return card;
}

//==============================================================================
bool GUI_ContentArea::layoutItems()
{
    auto& viewport = grid.getViewport();
    // The right edge an item may reach: 900 - 12 - 28 = 860 for a viewport 900 wide.
    const auto limit = viewport.getWidth() - viewport.getScrollBarThickness() - 28;
    const auto pinned = pinnedIndex();

    int x = rowStart, y = 0, rowBottom = 0, itemsBottom = 0;
    bool rowEmpty = true, lastWasCard = false;

    for (int i = 0; i < grid.getNumItems(); ++i)
    {
        auto* holder = grid.getItemComponent (i);
        if (holder == nullptr)
            continue;

        // With a limit of 860, cards 200 wide start at 56, 291 and 526; a fourth would end at 961,
        // so it wraps. An item wider than the limit stays on its empty row, as wrapping would not
        // help it.
        if (! rowEmpty && limit < x + holder->getWidth())
        {
            // The last item of the finished row decides the gap: 35 after a header, 15 after icon
            // cards, 5 after list rows.
            const auto gap = ! lastWasCard ? grid.verticalSpacing : (showsIcons() ? grid.verticalSpacing - 20 : 5);
            y = rowBottom + gap;
            x = rowStart;
            rowEmpty = true;
        }

        holder->setTopLeftPosition (x, y);
        itemsBottom = juce::jmax (itemsBottom, holder->getBottom());
        // Kept before pinHeader moves the holder, whose position afterwards no longer tells its
        // row.
        if (i == pinned)
            pinnedRowY = y;

        x += holder->getWidth() + grid.horizontalSpacing;
        rowBottom = rowEmpty ? holder->getBottom() : juce::jmax (rowBottom, holder->getBottom());
        rowEmpty = false;
        lastWasCard = dynamic_cast<GUI_ProductCard*> (holder->getCustomComponent()) != nullptr;
    }

    // A page may be given room to scroll its header to the top (see getContentSize): the
    // wheel reaches it, but the bar shows only when the items themselves do not fit.
    viewport.setScrollBarsShown (itemsBottom > viewport.getHeight(), false, true, false);

    // Needs the pinnedRowY just recorded, so it follows the loop.
    pinHeader();
    cardPictures.viewChanged();
    return true;
}

std::optional<juce::Point<int>> GUI_ContentArea::getContentSize()
{
    // Starts at zero, so an empty grid measures 0 by 0.
    juce::Point<int> extent;
    for (int i = 0; i < grid.getNumItems(); ++i)
        if (auto* holder = grid.getItemComponent (i))
            extent = { juce::jmax (extent.x, holder->getRight()), juce::jmax (extent.y, holder->getBottom()) };

    return extent;
}

void GUI_ContentArea::gridWasScrolled()
{
    pinHeader();
    cardPictures.viewChanged();
}

void GUI_ContentArea::pinHeader()
{
    const auto index = pinnedIndex();
    auto* holder = index >= 0 ? grid.getItemComponent (index) : nullptr;
    if (holder == nullptr)
        return;

    // With its row at 120, the header stays at 120 while scrolled to 80 and sits at 300 when
    // scrolled to 300. It is brought to the front so that cards pass beneath it, without taking
    // the keyboard focus.
    holder->setTopLeftPosition (holder->getX(), juce::jmax (pinnedRowY, grid.getViewport().getViewPositionY()));
    holder->toFront (false);
}

//==============================================================================
void GUI_ContentArea::resized()
{
    grid.setBounds (getLocalBounds());
    // The headers follow the width; the grid lays out again when its viewport resizes.
    grid.updateContent();
    pinHeader();
}
