// SPDX-License-Identifier: GPL-3.0-or-later
// How the grid and its items present themselves to screen readers: a list of rows, each
// item one row that can be selected and pressed.
#include "ui/toolkit/GridView.h"

namespace Solvi
{
// Presents one holder as a list row. Name, state and selection are read from the holder and the
// grid's model at each query instead of being stored, so the handler stays correct when the holder
// is given another index.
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
        // The model can disappear before the grid does, in which case the row has no name.
        if (auto* model = item.owner.getModel())
            return model->getNameForItem (item.index);

        return {};
    }

    juce::String getHelp() const override { return item.getTooltip(); }

    juce::AccessibleState getCurrentState() const override
    {
        auto* model = item.owner.getModel();
        // Asks the model rather than the grid, because the model's count may already have shrunk
        // while the surplus holder still waits for updateContent(). Such a row is reported as
        // ignored.
        if (model == nullptr || item.index >= model->getNumItems())
            return juce::AccessibleState().withIgnored();

        // Marking rows as accessible offscreen lets screen readers reach those scrolled out of
        // view.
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
        // Captures the holder and not its index, so the action applies to the item shown when it
        // is triggered. Focus and press share this and replace the current selection, whereas
        // toggle goes through flipItemSelection().
        auto select = [&item] { item.owner.selectItem (item.index, false, true); };
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::focus, select)
            .addAction (juce::AccessibilityActionType::press, select)
            .addAction (juce::AccessibilityActionType::toggle, [&item] { item.owner.flipItemSelection (item.index); });
    }

    ItemComponent& item;
};

std::unique_ptr<juce::AccessibilityHandler> GridView::ItemComponent::createAccessibilityHandler()
{
    return std::make_unique<ItemAccessibilityHandler> (*this);
}

std::unique_ptr<juce::AccessibilityHandler> GridView::createAccessibilityHandler()
{
    struct TableInterface : public juce::AccessibilityTableInterface
    {
        explicit TableInterface (GridView& g) : grid (g) {}

        int getNumRows() const override
        {
            auto* m = grid.getModel();
            // Counts the model's items directly; without a model the list has no rows.
            return m != nullptr ? m->getNumItems() : 0;
        }

        int getNumColumns() const override { return 1; }

        // With a single column, each row is itself the element, so rows are handed out by
        // getRowHandler() and there are no separate cells.
        const juce::AccessibilityHandler* getCellHandler (int, int) const override { return nullptr; }

        const juce::AccessibilityHandler* getRowHandler (int row) const override
        {
            // The row count comes from the model, so a row may not have a holder yet;
            // getItemComponent() then gives null and so does this.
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
            // The holder's index is its row: item 4 yields a span starting at 4 with length 1. A
            // handler for something else, such as the header, has no row span.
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
            // Brings the row into view through the grid's own scrolling; handlers that don't
            // belong to a holder are ignored.
            if (auto* item = dynamic_cast<const ItemComponent*> (&handler.getComponent()))
                grid.scrollToEnsureItemIsOnscreen (item->getIndex());
        }

        GridView& grid;
    };

    // The list itself offers no actions; selecting is done through the rows. The table interface
    // refers back to this grid for its answers.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::list, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<TableInterface> (*this) });
}
} // namespace Solvi
