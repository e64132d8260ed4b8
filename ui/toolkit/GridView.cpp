// SPDX-License-Identifier: GPL-3.0-or-later
// The grid and its viewport: the model's items in holders, laid out in rows or by the model,
// scrolled, and updated when the model or the selection changes.
#include "ui/toolkit/GridView.h"

namespace Solvi
{
namespace
{
    /** The content of the viewport: a plain component that screen readers look through. */
    struct GridContent : public juce::Component
    {
        GridContent() { setAccessible (false); }
    };
} // namespace

//==============================================================================
// The framework's viewport already listens to its content and its scroll bars.
class GridView::GridViewport : public juce::Viewport,
                               private juce::Timer
{
public:
    explicit GridViewport (GridView& o) : owner (o)
    {
        // True hands the content over to the viewport, which deletes it; the holders added to it
        // stay owned by the items vector.
        setViewedComponent (new GridContent(), true);
        setScrollBarsShown (true, false);
        setSingleStepSizes (20, 20);
        setWantsKeyboardFocus (false);
    }

    ~GridViewport() override
    {
        items.clear();
    }

    ItemComponent* getItem (int index) const
    {
        // An index outside the list gives null, so callers can pass one unchecked and test the
        // result.
        return juce::isPositiveAndBelow (index, (int) items.size()) ? items[(size_t) index].get() : nullptr;
    }

    int getNumItems() const { return (int) items.size(); }

    void refreshItems()
    {
        auto& content = *getViewedComponent();
        const auto total = owner.totalItems;

        // Holders are added and removed only at the end and are reused by position. Going from 5
        // items to 3 destroys holders 3 and 4, while 0 to 2 stay and are given their data again by
        // update().
        while ((int) items.size() > total)
            items.pop_back();

        while ((int) items.size() < total)
        {
            items.push_back (std::make_unique<ItemComponent> (owner));
            content.addAndMakeVisible (*items.back());
        }

        for (int i = 0; i < total; ++i)
            items[(size_t) i]->update (i, owner.isItemSelected (i));

        layout();
    }

    void layout()
    {
        auto* model = owner.getModel();
        auto& content = *getViewedComponent();

        // A model that returns true from layoutItems() has placed the holders itself, and the row
        // flow is left out.
        if (model == nullptr || ! model->layoutItems())
        {
            // The scroll bar's width is set aside even while the bar is hidden, so its appearance
            // doesn't make the rows wrap differently.
            const auto availableWidth = getWidth() - getScrollBarThickness();
            int x = 0, y = 0, rowBottom = 0;

            for (auto& item : items)
            {
                // With 290 pixels available, items 140 wide and a spacing of 10, the second item
                // starts at 150 and ends at exactly 290, which still fits. The third would start
                // at 300 and wraps.
                if (availableWidth < x + item->getWidth())
                {
                    y = rowBottom + owner.verticalSpacing;
                    x = 0;
                    rowBottom = 0;
                }

                item->setTopLeftPosition (x, y);
                x += item->getWidth() + owner.horizontalSpacing;
                // Holds the lowest edge in content coordinates, not a row height, so the next row
                // starts at this value plus the spacing, below the tallest item.
                rowBottom = juce::jmax (rowBottom, item->getBottom());
            }
        }

        std::optional<juce::Point<int>> size;
        if (model != nullptr)
            size = model->getContentSize();

        // Without a size from the model, the content is made just large enough to reach the
        // rightmost and lowest item edges.
        if (! size)
        {
            juce::Point<int> extent;
            for (auto& item : items)
                extent = { juce::jmax (extent.x, item->getRight()), juce::jmax (extent.y, item->getBottom()) };
            size = extent;
        }

        content.setSize (size->x, size->y);
        placeHeader();
    }

    void placeHeader()
    {
        // The header is a child of the grid, not of the scrolled content. Subtracting the
        // horizontal view position makes it follow sideways scrolling while it stays put
        // vertically.
        if (auto* header = owner.headerComponent.get())
            header->setBounds (owner.outlineThickness - getViewPositionX(), owner.outlineThickness,
                               juce::jmax (getViewedComponent()->getWidth(), owner.getWidth() - 2 * owner.outlineThickness),
                               header->getHeight());
    }

    /** Scrolls vertically only, just enough to show the item whole (its top wins). */
    void scrollToShow (const juce::Component& item)
    {
        const auto top = item.getY();
        const auto bottom = item.getBottom();
        const auto viewTop = getViewPositionY();
        const auto viewBottom = viewTop + getViewHeight();

        // Example: a view from 100 to 300 and an item from 280 to 340 give a new position of 340 -
        // 200 = 140. An item already in full view causes no scrolling.
        if (top < viewTop)
            setViewPosition (getViewPositionX(), top);
        else if (bottom > viewBottom)
            setViewPosition (getViewPositionX(), bottom - getViewHeight());
    }

    void resized() override
    {
        juce::Viewport::resized();
        layout();
    }

    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        placeHeader();

        if (auto* model = owner.getModel())
            model->gridWasScrolled();

        // Each change restarts the 50 ms countdown, so a continuous scroll sends screen readers
        // one notification after it pauses instead of one per step.
        startTimer (50);
    }

private:
    void timerCallback() override
    {
        stopTimer();

        if (auto* handler = owner.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
    }

    GridView& owner;
    std::vector<std::unique_ptr<ItemComponent>> items;
};

//==============================================================================
GridView::GridView (const juce::String& name, GridViewModel* m)
    : juce::Component (name),
      viewport (std::make_unique<GridViewport> (*this))
{
    addAndMakeVisible (*viewport);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    // A null model equals the initial state, so setModel() does nothing here and the first paint
    // does the initial update.
    setModel (m);
}

GridView::~GridView()
{
    // The header and viewport go while the grid's other members still exist, because the viewport
    // and its holders keep references to the grid.
    headerComponent.reset();
    viewport.reset();
}

void GridView::setModel (GridViewModel* newModel)
{
    // Setting the same model again has no effect; after a change to its data, call
    // updateContent(). The model is held weakly, so its lifetime remains the caller's business.
    if (model.get() != newModel)
    {
        model = newModel;
        repaint();
        updateContent();
    }
}

GridViewModel* GridView::getModel() const noexcept
{
    return model.get();
}

juce::Viewport& GridView::getViewport() noexcept
{
    return *viewport;
}

GridView::ItemComponent* GridView::getItemComponent (int index) const
{
    return viewport->getItem (index);
}

void GridView::setOutlineThickness (int thickness)
{
    outlineThickness = thickness;
    resized();
}

void GridView::setHeaderComponent (std::unique_ptr<juce::Component> header)
{
    // The previous header is destroyed here. The new one needs its height set beforehand, since
    // resized() reserves exactly that much space.
    headerComponent = std::move (header);

    if (headerComponent != nullptr)
        addAndMakeVisible (*headerComponent);

    resized();
}

//==============================================================================
void GridView::updateContent()
{
    hasDoneInitialUpdate = true;
    totalItems = model != nullptr ? model->getNumItems() : 0;

    // The set is sorted, so its last entry is the highest selected index. With 1 and 4 selected
    // and 3 items left, 4 is dropped and 1 becomes the last selected item; with nothing left it is
    // -1.
    if (! selected.isEmpty() && selected[selected.size() - 1] >= totalItems)
    {
        selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
        lastItemSelected = selected.isEmpty() ? -1 : selected[0];
        // The holders are brought up to date before the model hears of the change, so its callback
        // finds components that match the new count and selection.
        viewport->refreshItems();

        if (model != nullptr)
            model->selectedItemsChanged (lastItemSelected);

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
    }

    viewport->refreshItems();
    resized();
}

void GridView::selectionChanged()
{
    // Same order as in updateContent(): holders first, then the model, then screen readers.
    viewport->refreshItems();

    if (model != nullptr)
        model->selectedItemsChanged (lastItemSelected);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
}

void GridView::scrollToEnsureItemIsOnscreen (int index)
{
    if (auto* item = getItemComponent (index))
        viewport->scrollToShow (*item);
}

void GridView::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag doesn't count as a click.
    if (e.mouseWasClicked() && model != nullptr)
        model->backgroundClicked (e);
}

//==============================================================================
void GridView::paint (juce::Graphics& g)
{
    if (! hasDoneInitialUpdate)
        updateContent();

    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

// Drawn after the children because a header as wide as the content can reach across the right edge
// and would otherwise cover the frame.
void GridView::paintOverChildren (juce::Graphics& g)
{
    if (outlineThickness > 0)
    {
        g.setColour (findColour (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}

void GridView::resized()
{
    auto area = getLocalBounds().reduced (outlineThickness);

    if (headerComponent != nullptr)
        area.removeFromTop (headerComponent->getHeight());

    viewport->setBounds (area);
    // setBounds() leads to a layout only when the size changes, so this explicit call also covers
    // a new header or changed model data at the same size.
    viewport->layout();
}
} // namespace Solvi
