// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/GridView.h"

#include <gtest/gtest.h>

namespace
{
/** Items of fixed sizes; records what the grid tells it. */
struct SizedModel : public Solvi::GridViewModel
{
    // Position in the vector is the item's index. Tests change this vector later and then call
    // updateContent() to make the grid see the new count.
    explicit SizedModel (std::vector<juce::Point<int>> itemSizes) : sizes (std::move (itemSizes)) {}

    int getNumItems() override { return (int) sizes.size(); }

    // A component handed in is reused, and a new one is made only when there is none. The model
    // keeps no pointer to what it makes, so ownership passes to the caller. The size is set on
    // reuse too, because the component may have served an item of another size. The index is not
    // checked here, so it must be below getNumItems().
    juce::Component* refreshComponentForItem (int index, bool, juce::Component* existing) override
    {
        auto* item = existing != nullptr ? existing : new juce::Component();
        item->setSize (sizes[(size_t) index].x, sizes[(size_t) index].y);
        return item;
    }

    void selectedItemsChanged (int last) override { notifications.push_back (last); }
    void returnKeyPressed (int last) override     { returned.push_back (last); }

    std::vector<juce::Point<int>> sizes;
    std::vector<int> notifications, returned;
};

// The outer parentheses matter: they pick the vector's count-and-value constructor, giving count
// copies of the point { w, h }.
std::vector<juce::Point<int>> uniform (int count, int w = 100, int h = 100)
{
    return std::vector<juce::Point<int>> ((size_t) count, { w, h });
}

/** A grid whose rows hold three 100-px items (plus a scroll bar's width). */
struct Fixture
{
    // The 50 px to spare are less than a fourth 100-px item needs, so a row holds three. Content
    // is built only once model and bounds are set, and notices from that set-up are dropped so
    // that a test counts just its own.
    explicit Fixture (std::vector<juce::Point<int>> sizes, int height = 250) : model (std::move (sizes))
    {
        grid.setModel (&model);
        grid.setBounds (0, 0, 300 + grid.getViewport().getScrollBarThickness() + 50, height);
        grid.updateContent();
        model.notifications.clear();
    }

    // Calls the key handler directly, so no window or keyboard focus is needed. The result says
    // whether the grid consumed the key.
    bool press (int keyCode, juce::ModifierKeys mods = {})
    {
        return grid.keyPressed (juce::KeyPress (keyCode, mods, 0));
    }

    // Declared before the grid, so it is destroyed after it: the grid holds this object's address.
    SizedModel model;
    Solvi::GridView grid;
};

TEST (GridViewTest, EmptyModelHasNoHoldersNoSelectionAndNoRows)
{
    Fixture f ({});

    EXPECT_EQ (f.grid.getNumItems(), 0);
    EXPECT_EQ (f.grid.getItemComponent (0), nullptr);

    // With no items there is no valid index to clamp a target to, so each of these keys has to
    // leave the selection at -1 and send no notice.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::rightKey, juce::KeyPress::pageDownKey,
                            juce::KeyPress::endKey, juce::KeyPress::homeKey })
        f.press (key);

    EXPECT_EQ (f.grid.getLastItemSelected(), -1);
    EXPECT_TRUE (f.grid.getSelectedItems().isEmpty());
    EXPECT_TRUE (f.model.notifications.empty());

    // Handlers are made directly: the framework hands them out only for components in a window.
    const auto handler = f.grid.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::list);
    // Fatal on null, because the next line dereferences the interface.
    ASSERT_NE (handler->getTableInterface(), nullptr);
    EXPECT_EQ (handler->getTableInterface()->getNumRows(), 0);
}

TEST (GridViewTest, ItemsFlowIntoRowsWithSpacing)
{
    Fixture f (uniform (7));
    f.grid.horizontalSpacing = 10;
    f.grid.verticalSpacing = 5;
    // The fixture has already laid the items out with the default spacing, so the layout is
    // requested again.
    f.grid.updateContent();

    // 330 fits three items with two gaps of 10 (320); the fourth wraps.
    EXPECT_EQ (f.grid.getItemComponent (2)->getPosition(), juce::Point<int> (220, 0));
    // A new row starts one item height plus one gap lower: 100 + 5 = 105, then 2 × 105 = 210. The
    // content ends at 210 + 100 = 310, with no gap after the last row or column.
    EXPECT_EQ (f.grid.getItemComponent (3)->getPosition(), juce::Point<int> (0, 105));
    EXPECT_EQ (f.grid.getItemComponent (6)->getPosition(), juce::Point<int> (0, 210));
    EXPECT_EQ (f.grid.getViewport().getViewedComponent()->getBounds(), juce::Rectangle<int> (0, 0, 320, 310));
}

TEST (GridViewTest, ShrinkingBelowASelectedIndexDropsItAndNotifiesOnce)
{
    Fixture f (uniform (8));
    f.grid.setMultipleSelectionEnabled (true);
    f.grid.selectItem (2);
    // The last argument keeps the earlier selection, so items 2 and 6 are both selected and 6 is
    // the most recent.
    f.grid.selectItem (6, false, false);
    f.model.notifications.clear();

    // Five items leave indices 0 to 4: item 6 is gone and item 2 survives. Comparing the whole
    // notification list below checks both that there was one notice and that it carried the new
    // last item, 2.
    f.model.sizes.resize (5);
    f.grid.updateContent();

    EXPECT_EQ (f.model.notifications, std::vector<int> { 2 });
    EXPECT_TRUE (f.grid.isItemSelected (2));
    EXPECT_FALSE (f.grid.isItemSelected (6));
    EXPECT_EQ (f.grid.getLastItemSelected(), 2);
    EXPECT_EQ (f.grid.getItemComponent (5), nullptr);

    // Nothing selected is gone: no notice.
    f.grid.updateContent();
    EXPECT_EQ (f.model.notifications.size(), 1u);
}

TEST (GridViewTest, ArrowKeysStayWithinTheGrid)
{
    Fixture f (uniform (8));   // rows: 0 1 2 / 3 4 5 / 6 7

    struct Case
    {
        int from, key, expected;
    };

    for (const auto& c : { Case { 2, juce::KeyPress::rightKey, 2 },     // end of a row: the next item is below
                           Case { 3, juce::KeyPress::leftKey, 3 },
                           Case { 1, juce::KeyPress::rightKey, 2 },
                           Case { 4, juce::KeyPress::leftKey, 3 },
                           Case { 1, juce::KeyPress::downKey, 4 },
                           Case { 5, juce::KeyPress::downKey, 7 },      // nearest below, not straight below
                           Case { 6, juce::KeyPress::downKey, 6 },      // bottom row
                           Case { 7, juce::KeyPress::downKey, 7 },
                           Case { 0, juce::KeyPress::upKey, 0 },
                           Case { 7, juce::KeyPress::upKey, 4 } })
    {
        // Each case sets its own starting item, so the cases do not depend on their order.
        f.grid.selectItem (c.from);
        // This holds even where the selection cannot move, such as right from item 2.
        EXPECT_TRUE (f.press (c.key)) << "arrow keys are consumed";
        EXPECT_EQ (f.grid.getLastItemSelected(), c.expected) << "from " << c.from << " key " << c.key;
    }
}

TEST (GridViewTest, PageHomeEndAndReturn)
{
    Fixture many (uniform (30, 100, 20));
    // A page is ten items. Without a selection the grid acts as if item 0 were selected and goes
    // to 10, where counting from -1 would give 9.
    many.press (juce::KeyPress::pageDownKey);
    EXPECT_EQ (many.grid.getLastItemSelected(), 10) << "nothing selected: item 10";
    many.press (juce::KeyPress::pageDownKey);
    EXPECT_EQ (many.grid.getLastItemSelected(), 20);
    many.press (juce::KeyPress::pageUpKey);
    many.press (juce::KeyPress::pageUpKey);
    // One press more than needed: 20 goes to 10, then 0, and the third press has to stay at 0.
    many.press (juce::KeyPress::pageUpKey);
    EXPECT_EQ (many.grid.getLastItemSelected(), 0);
    many.press (juce::KeyPress::endKey);
    EXPECT_EQ (many.grid.getLastItemSelected(), 29);

    many.press (juce::KeyPress::returnKey);
    EXPECT_EQ (many.model.returned, std::vector<int> { 29 });

    Fixture few (uniform (4));
    few.press (juce::KeyPress::pageDownKey);
    EXPECT_EQ (few.grid.getLastItemSelected(), 3) << "fewer than eleven items: the last";
}

TEST (GridViewTest, ShiftExtendsTheSelectionWhenMultipleSelectionIsOn)
{
    Fixture f (uniform (8));
    f.grid.setMultipleSelectionEnabled (true);
    f.grid.selectItem (1);
    f.press (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);

    // Down moves from item 1 to item 4, one row of three further on. The selection covers the
    // whole index range between them, so 2 and 3 are included although they are not below item 1.
    EXPECT_EQ (f.grid.getLastItemSelected(), 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (f.grid.isItemSelected (i), i >= 1 && i <= 4) << i;
}

TEST (GridViewTest, TallItemBelowTheViewIsAlignedWithItsBottomToTheBottomEdge)
{
    // A short item, then one taller than the 250-px view on the next row.
    Fixture f ({ { 400, 50 }, { 100, 600 } }, 250);
    const auto& viewport = f.grid.getViewport();
    ASSERT_EQ (viewport.getViewPositionY(), 0);

    f.grid.selectItem (1);
    // An item of 600 px cannot fit the view, so one edge has to win. Coming from above, it is the
    // bottom edge.
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getViewHeight(), f.grid.getItemComponent (1)->getBottom());
    // The first item is 400 px wide, wider than the row, so there is room to scroll sideways and
    // the grid must not use it.
    EXPECT_EQ (viewport.getViewPositionX(), 0) << "only vertical scrolling";

    // Back up: the short item's top goes to the top edge; a visible item does not scroll.
    f.grid.selectItem (0);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    f.grid.selectItem (1, true);
    EXPECT_EQ (viewport.getViewPositionY(), 0) << "dontScroll";
}

TEST (GridViewTest, ModelDeletedWhileTheGridLivesMeansNoItems)
{
    Solvi::GridView grid;
    grid.setBounds (0, 0, 400, 300);
    {
        SizedModel model (uniform (3));
        grid.setModel (&model);
        grid.updateContent();
        EXPECT_EQ (grid.getNumItems(), 3);
    }

    EXPECT_EQ (grid.getModel(), nullptr);
    // Rebuilding without a model must clear the item count, which was 3, rather than reach for the
    // deleted object.
    grid.updateContent();
    EXPECT_EQ (grid.getNumItems(), 0);
}

TEST (GridViewTest, ItemsReportNamesAndSelectionToAccessibility)
{
    Fixture f (uniform (3));
    f.grid.selectItem (1);

    const auto grid = f.grid.createAccessibilityHandler();
    // The table interface belongs to the handler, so the handler has to stay alive as long as this
    // pointer is used.
    auto* table = grid->getTableInterface();
    ASSERT_EQ (table->getNumRows(), 3);
    EXPECT_EQ (table->getNumColumns(), 1);

    const auto second = f.grid.getItemComponent (1)->createAccessibilityHandler();
    EXPECT_EQ (second->getRole(), juce::AccessibilityRole::listItem);
    // Titles count from one while indices count from zero: index 1 is "Item 2", yet its row span
    // below begins at 1.
    EXPECT_EQ (second->getTitle(), "Item 2");
    EXPECT_TRUE (second->getCurrentState().isSelected());
    EXPECT_TRUE (second->getCurrentState().isSelectable());
    EXPECT_FALSE (f.grid.getItemComponent (0)->createAccessibilityHandler()->getCurrentState().isSelected());
    EXPECT_EQ (table->getRowSpan (*second)->begin, 1);

    f.grid.getItemComponent (2)->createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (f.grid.getLastItemSelected(), 2);

    // The press above selected item 2, so toggling it now takes the selection away. The temporary
    // handler lives until the end of the statement, long enough for the action to run.
    f.grid.getItemComponent (2)->createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::toggle);
    EXPECT_FALSE (f.grid.isItemSelected (2));
}
} // namespace
