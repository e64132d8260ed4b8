// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's selection, and the keys that move it: arrows by place on the screen, pages,
// the ends, and the keys that act on the selected item.
#include "ui/toolkit/GridView.h"

namespace Solvi
{
namespace
{
    // Keeps the set of selected indices together with lastItemSelected, the item that key moves
    // start from and shift ranges extend from, or -1 when there is none. Clicks arrive through
    // selectItemsBasedOnModifierKeys(); keys arrive through keyPressed(), which works out a target
    // and hands it to moveTo(). Both end in selectItem(), selectRangeOfItems() or deselectItem().
    // State is updated before selectionChanged() is called, so whatever that call triggers sees
    // the new selection.
    constexpr int pageStep = 10;

    // Whole pixels, rounded down, so nearly equal distances count as ties: offsets of (100, 100)
    // and (10, 141) both give 141.
    int distanceBetween (juce::Point<int> a, juce::Point<int> b)
    {
        return (int) std::floor (a.toDouble().getDistanceFrom (b.toDouble()));
    }
} // namespace

void GridView::selectItem (int index, bool dontScroll, bool deselectOthersFirst)
{
    if (! multipleSelection)
        deselectOthersFirst = true;

    // An index outside the grid is a way to select nothing: it drops the anchor and still reports
    // a change, but clears the other items only when deselectOthersFirst is set.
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

    // Clamping allows an open-ended range and keeps the + 1 below from overflowing. With 8 items,
    // a last of INT_MAX becomes 7.
    first = juce::jlimit (0, totalItems - 1, first);
    last = juce::jlimit (0, totalItems - 1, last);

    if (! multipleSelection)
    {
        selectItem (last);
        return;
    }

    // The range is added to what is already selected, whichever end is larger. For 2 to 5, items 2
    // to 5 are added, 5 is taken out, and selectItem() puts it back, scrolls to it, makes it the
    // new anchor and reports the change once.
    selected.addRange ({ juce::jmin (first, last), juce::jmax (first, last) + 1 });
    selected.removeRange ({ last, last + 1 });
    selectItem (last, false, false);
}

void GridView::deselectItem (int index)
{
    if (! selected.contains (index))
        return;

    selected.removeRange ({ index, index + 1 });

    // Without its anchor, a later shift click selects a single item and the up and down keys do
    // not move.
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

// The order of the tests decides: the command key wins over shift, and shift without an anchor
// falls through to a plain selection. A popup-menu click on a selected item changes nothing, so
// the menu can act on the whole selection.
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

//==============================================================================
int GridView::nearestVertically (int from, int direction) const
{
    // Finds the selectable item whose centre is nearest among those strictly above or below. In a
    // grid of 100 pixel cells with three columns, going up from item 4 compares distances 141, 100
    // and 141 and returns item 1. Without a candidate it returns -1, which moveTo() ignores.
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
        // Items whose centre is level with the source are skipped too, so the search cannot stay
        // in an evenly aligned row.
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

    const auto focusIsHere = hasKeyboardFocus (true);

    if (extend && lastItemSelected >= 0)
        selectRangeOfItems (lastItemSelected, target);
    else
        selectItem (target, false, true);

    if (auto* item = getItemComponent (target); item != nullptr && focusIsHere)
        if (auto* custom = item->getCustomComponent())
            custom->grabKeyboardFocus();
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
        // The key counts as handled even when there is nowhere to go, so it is not passed on.
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        // In three columns of 100 pixels, the right key on item 2 stays put, because item 3 starts
        // at x 0, left of item 2's right edge at 300.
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
        // With nothing selected, last is -1 and the target becomes 0, the first item.
        moveTo (juce::jmax (0, last - pageStep), extend);
        return true;
    }

    if (code == juce::KeyPress::pageDownKey)
    {
        // With 25 items, no selection leads to item 10, and item 20 leads to 24, the last one.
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

    // Unlike the movement keys, return, delete and backspace are handled only while the last item
    // is still selected; otherwise they reach the final return false.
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
} // namespace Solvi
