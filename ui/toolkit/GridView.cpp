// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/GridView.h"

namespace Solvi
{
namespace
{
    constexpr int pageStep = 10;

    int distanceBetween (juce::Point<int> a, juce::Point<int> b)
    {
        return (int) std::floor (a.toDouble().getDistanceFrom (b.toDouble()));
    }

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
        return juce::isPositiveAndBelow (index, (int) items.size()) ? items[(size_t) index].get() : nullptr;
    }

    int getNumItems() const { return (int) items.size(); }

    void refreshItems()
    {
        auto& content = *getViewedComponent();
        const auto total = owner.totalItems;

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

        if (model == nullptr || ! model->layoutItems())
        {
            const auto availableWidth = getWidth() - getScrollBarThickness();
            int x = 0, y = 0, rowBottom = 0;

            for (auto& item : items)
            {
                if (availableWidth < x + item->getWidth())
                {
                    y = rowBottom + owner.verticalSpacing;
                    x = 0;
                    rowBottom = 0;
                }

                item->setTopLeftPosition (x, y);
                x += item->getWidth() + owner.horizontalSpacing;
                rowBottom = juce::jmax (rowBottom, item->getBottom());
            }
        }

        std::optional<juce::Point<int>> size;
        if (model != nullptr)
            size = model->getContentSize();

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
class GridView::ItemComponent::ItemAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ItemAccessibilityHandler (ItemComponent& i)
        : juce::AccessibilityHandler (i, juce::AccessibilityRole::listItem, actionsFor (i),
                                      { std::make_unique<CellInterface> (i) }),
          item (i)
    {
    }

    juce::String getTitle() const override
    {
        if (auto* model = item.owner.getModel())
            return model->getNameForItem (item.index);

        return {};
    }

    juce::String getHelp() const override { return item.getTooltip(); }

    juce::AccessibleState getCurrentState() const override
    {
        auto* model = item.owner.getModel();
        if (model == nullptr || item.index >= model->getNumItems())
            return juce::AccessibleState().withIgnored();

        auto state = juce::AccessibilityHandler::getCurrentState().withAccessibleOffscreen().withSelectable();
        return item.selected ? state.withSelected() : state;
    }

private:
    struct CellInterface : public juce::AccessibilityCellInterface
    {
        explicit CellInterface (ItemComponent& i) : item (i) {}
        int getDisclosureLevel() const override { return 0; }
        const juce::AccessibilityHandler* getTableHandler() const override { return item.owner.getAccessibilityHandler(); }
        ItemComponent& item;
    };

    static juce::AccessibilityActions actionsFor (ItemComponent& item)
    {
        auto select = [&item] { item.owner.selectItem (item.index, false, true); };
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::focus, select)
            .addAction (juce::AccessibilityActionType::press, select)
            .addAction (juce::AccessibilityActionType::toggle, [&item] { item.owner.flipItemSelection (item.index); });
    }

    ItemComponent& item;
};

//==============================================================================
GridView::ItemComponent::ItemComponent (GridView& o)
    : owner (o)
{
}

GridView::ItemComponent::~ItemComponent() = default;

void GridView::ItemComponent::update (int newIndex, bool isNowSelected)
{
    if (newIndex != index || isNowSelected != selected)
        repaint();

    index = newIndex;
    selected = isNowSelected;

    auto* model = owner.getModel();
    if (model == nullptr)
        return;

    setMouseCursor (model->getMouseCursorForItem (index));

    // The model reuses the old component or deletes it itself.
    custom.reset (model->refreshComponentForItem (index, selected, custom.release()));

    if (custom != nullptr)
    {
        addAndMakeVisible (*custom);
        setSize (custom->getWidth(), custom->getHeight());
        custom->setTopLeftPosition (0, 0);
    }

    setFocusContainerType (custom != nullptr ? FocusContainerType::focusContainer : FocusContainerType::none);
}

juce::String GridView::ItemComponent::getTooltip()
{
    if (auto* model = owner.getModel())
        return model->getTooltipForItem (index);

    return {};
}

void GridView::ItemComponent::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    selectOnMouseUp = false;

    if (! isEnabled())
        return;

    if (owner.selectOnMouseDown && ! selected && ! owner.getViewport().isCurrentlyScrollingOnDrag())
    {
        owner.selectItemsBasedOnModifierKeys (index, e.mods, false);

        if (auto* model = owner.getModel())
            model->itemClicked (index, e);
    }
    else
    {
        selectOnMouseUp = true;
    }
}

void GridView::ItemComponent::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && selectOnMouseUp && ! dragStarted && ! owner.getViewport().isCurrentlyScrollingOnDrag())
    {
        owner.selectItemsBasedOnModifierKeys (index, e.mods, true);

        if (auto* model = owner.getModel())
            model->itemClicked (index, e);
    }
}

void GridView::ItemComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* model = owner.getModel(); model != nullptr && isEnabled())
        model->itemDoubleClicked (index, e);
}

void GridView::ItemComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* model = owner.getModel();
    if (model == nullptr || dragStarted || ! isEnabled() || e.mouseWasClicked())
        return;

    auto items = owner.getSelectedItems();
    if (! selected)
    {
        items.clear();
        items.addRange ({ index, index + 1 });
    }

    const auto description = model->getDragSourceDescription (items);
    if (description.isVoid())
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        dragStarted = true;
        container->startDragging (description, this, juce::ScaledImage(), model->mayDragToExternalWindows());
    }
}

std::unique_ptr<juce::AccessibilityHandler> GridView::ItemComponent::createAccessibilityHandler()
{
    return std::make_unique<ItemAccessibilityHandler> (*this);
}

//==============================================================================
GridView::GridView (const juce::String& name, GridViewModel* m)
    : juce::Component (name),
      viewport (std::make_unique<GridViewport> (*this))
{
    addAndMakeVisible (*viewport);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    setModel (m);
}

GridView::~GridView()
{
    headerComponent.reset();
    viewport.reset();
}

void GridView::setModel (GridViewModel* newModel)
{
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

    if (! selected.isEmpty() && selected[selected.size() - 1] >= totalItems)
    {
        selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
        lastItemSelected = selected.isEmpty() ? -1 : selected[0];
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
    viewport->refreshItems();

    if (model != nullptr)
        model->selectedItemsChanged (lastItemSelected);

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::rowSelectionChanged);
}

void GridView::selectItem (int index, bool dontScroll, bool deselectOthersFirst)
{
    if (! multipleSelection)
        deselectOthersFirst = true;

    if (! juce::isPositiveAndBelow (index, totalItems))
    {
        if (deselectOthersFirst)
            selected.clear();

        lastItemSelected = -1;
        selectionChanged();
        return;
    }

    if (deselectOthersFirst)
        selected.clear();

    selected.addRange ({ index, index + 1 });

    if (! dontScroll)
        scrollToEnsureItemIsOnscreen (index);

    lastItemSelected = index;
    selectionChanged();
}

void GridView::selectRangeOfItems (int first, int last)
{
    if (totalItems <= 0)
        return;

    first = juce::jlimit (0, totalItems - 1, first);
    last = juce::jlimit (0, totalItems - 1, last);

    if (! multipleSelection)
    {
        selectItem (last);
        return;
    }

    selected.addRange ({ juce::jmin (first, last), juce::jmax (first, last) + 1 });
    selected.removeRange ({ last, last + 1 });
    selectItem (last, false, false);
}

void GridView::deselectItem (int index)
{
    if (! selected.contains (index))
        return;

    selected.removeRange ({ index, index + 1 });

    if (index == lastItemSelected)
        lastItemSelected = -1;

    selectionChanged();
}

void GridView::deselectAllItems()
{
    if (selected.isEmpty())
        return;

    selected.clear();
    lastItemSelected = -1;
    selectionChanged();
}

void GridView::flipItemSelection (int index)
{
    if (isItemSelected (index))
        deselectItem (index);
    else
        selectItem (index, false, false);
}

void GridView::selectItemsBasedOnModifierKeys (int index, juce::ModifierKeys mods, bool isMouseUpEvent)
{
    if (multipleSelection && (mods.isCommandDown() || alwaysFlipSelection))
    {
        flipItemSelection (index);
    }
    else if (multipleSelection && mods.isShiftDown() && lastItemSelected >= 0)
    {
        selectRangeOfItems (lastItemSelected, index);
    }
    else if (! (mods.isPopupMenu() && isItemSelected (index)))
    {
        juce::ignoreUnused (isMouseUpEvent);
        selectItem (index, false, true);
    }
}

void GridView::scrollToEnsureItemIsOnscreen (int index)
{
    if (auto* item = getItemComponent (index))
        viewport->scrollToShow (*item);
}

//==============================================================================
int GridView::nearestVertically (int from, int direction) const
{
    auto* source = getItemComponent (from);
    if (source == nullptr || model == nullptr)
        return -1;

    const auto centre = source->getBounds().getCentre();
    int best = -1, bestDistance = std::numeric_limits<int>::max();

    for (int i = 0; i < totalItems; ++i)
    {
        auto* item = getItemComponent (i);
        if (i == from || item == nullptr || ! model->isItemSelectable (i))
            continue;

        const auto other = item->getBounds().getCentre();
        if (direction < 0 ? other.y >= centre.y : other.y <= centre.y)
            continue;

        // Ties go to the lower index, which comes first.
        if (const auto distance = distanceBetween (centre, other); distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

void GridView::moveTo (int target, bool extend)
{
    if (! juce::isPositiveAndBelow (target, totalItems))
        return;

    if (extend && lastItemSelected >= 0)
        selectRangeOfItems (lastItemSelected, target);
    else
        selectItem (target, false, true);
}

bool GridView::keyPressed (const juce::KeyPress& key)
{
    const auto extend = multipleSelection && key.getModifiers().isShiftDown();
    const auto last = lastItemSelected;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        if (totalItems > 0 && last >= 0)
            moveTo (nearestVertically (last, code == juce::KeyPress::upKey ? -1 : 1), extend);
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const auto step = code == juce::KeyPress::leftKey ? -1 : 1;
        auto* current = getItemComponent (last);
        auto* next = getItemComponent (last + step);

        // Only within the row: the neighbour must lie entirely to that side.
        if (current != nullptr && next != nullptr
            && (step < 0 ? next->getRight() <= current->getX() : next->getX() >= current->getRight()))
            moveTo (last + step, extend);
        return true;
    }

    if (code == juce::KeyPress::pageUpKey)
    {
        moveTo (juce::jmax (0, last - pageStep), extend);
        return true;
    }

    if (code == juce::KeyPress::pageDownKey)
    {
        moveTo (last < 0 ? juce::jmin (totalItems - 1, pageStep) : juce::jmin (totalItems - 1, last + pageStep), extend);
        return true;
    }

    if (code == juce::KeyPress::homeKey)
    {
        moveTo (0, extend);
        return true;
    }

    if (code == juce::KeyPress::endKey)
    {
        moveTo (totalItems - 1, extend);
        return true;
    }

    if (code == juce::KeyPress::returnKey && isItemSelected (last))
    {
        if (model != nullptr)
            model->returnKeyPressed (last);
        return true;
    }

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && isItemSelected (last))
    {
        if (model != nullptr)
            model->deleteKeyPressed (last);
        return true;
    }

    if (multipleSelection && key == juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0))
    {
        selectRangeOfItems (0, std::numeric_limits<int>::max());
        return true;
    }

    return false;
}

void GridView::mouseUp (const juce::MouseEvent& e)
{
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
    viewport->layout();
}

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> GridView::createAccessibilityHandler()
{
    struct TableInterface : public juce::AccessibilityTableInterface
    {
        explicit TableInterface (GridView& g) : grid (g) {}

        int getNumRows() const override
        {
            auto* m = grid.getModel();
            return m != nullptr ? m->getNumItems() : 0;
        }

        int getNumColumns() const override { return 1; }

        const juce::AccessibilityHandler* getCellHandler (int, int) const override { return nullptr; }

        const juce::AccessibilityHandler* getRowHandler (int row) const override
        {
            if (auto* item = grid.getItemComponent (row))
                return item->getAccessibilityHandler();
            return nullptr;
        }

        const juce::AccessibilityHandler* getHeaderHandler() const override
        {
            return grid.headerComponent != nullptr ? grid.headerComponent->getAccessibilityHandler() : nullptr;
        }

        juce::Optional<Span> getRowSpan (const juce::AccessibilityHandler& handler) const override
        {
            if (auto* item = dynamic_cast<const ItemComponent*> (&handler.getComponent()))
                return Span { item->getIndex(), 1 };
            return juce::nullopt;
        }

        juce::Optional<Span> getColumnSpan (const juce::AccessibilityHandler&) const override
        {
            return Span { 0, 1 };
        }

        void showCell (const juce::AccessibilityHandler& handler) const override
        {
            if (auto* item = dynamic_cast<const ItemComponent*> (&handler.getComponent()))
                grid.scrollToEnsureItemIsOnscreen (item->getIndex());
        }

        GridView& grid;
    };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::list, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<TableInterface> (*this) });
}
} // namespace Solvi
