// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/GridViewModel.h"

namespace Solvi
{
/** A model's items as components that flow left to right and wrap into rows, inside a
    vertically scrolling viewport, with list-style selection, keyboard navigation and
    accessibility. Every item has a real component: the grid does not virtualise. */
class GridView : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    class ItemComponent;
    class GridViewport;

    explicit GridView (const juce::String& name = {}, GridViewModel* model = nullptr);
    ~GridView() override;

    //==============================================================================
    void setModel (GridViewModel* newModel);
    GridViewModel* getModel() const noexcept;

    /** Re-reads the item count, drops selected indices that are gone, refreshes and lays out. */
    void updateContent();

    void selectItem (int index, bool dontScroll = false, bool deselectOthersFirst = true);
    void selectRangeOfItems (int first, int last);
    void deselectItem (int index);
    void deselectAllItems();
    void flipItemSelection (int index);
    void selectItemsBasedOnModifierKeys (int index, juce::ModifierKeys modifiers, bool isMouseUpEvent);

    bool isItemSelected (int index) const                   { return selected.contains (index); }
    juce::SparseSet<int> getSelectedItems() const           { return selected; }
    int getLastItemSelected() const noexcept                { return lastItemSelected; }
    int getNumItems() const noexcept                        { return totalItems; }

    void setMultipleSelectionEnabled (bool shouldBe)        { multipleSelection = shouldBe; }
    void setClickingTogglesItemSelection (bool shouldBe)    { alwaysFlipSelection = shouldBe; }
    void setSelectOnMouseDown (bool shouldBe)               { selectOnMouseDown = shouldBe; }
    bool getSelectOnMouseDown() const noexcept              { return selectOnMouseDown; }
    void setOutlineThickness (int thickness);
    void setHeaderComponent (std::unique_ptr<juce::Component> header);

    juce::Viewport& getViewport() noexcept;
    ItemComponent* getItemComponent (int index) const;

    /** Scrolls vertically just enough for the item to be seen whole (its top wins). */
    void scrollToEnsureItemIsOnscreen (int index);

    int horizontalSpacing = 0;
    int verticalSpacing = 0;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    friend class ItemComponent;
    friend class GridViewport;

    /** The nearest selectable item strictly above (direction −1) or below (+1) item `from`. */
    int nearestVertically (int from, int direction) const;
    /** Selects the target of a key, or extends the selection to it; the keyboard focus
        follows when it is in the grid. */
    void moveTo (int target, bool extend);
    void selectionChanged();

    juce::WeakReference<GridViewModel> model;
    std::unique_ptr<GridViewport> viewport;
    std::unique_ptr<juce::Component> headerComponent;
    juce::SparseSet<int> selected;
    int totalItems = 0;
    int outlineThickness = 0;
    int lastItemSelected = -1;
    bool multipleSelection = false;
    bool alwaysFlipSelection = false;
    bool hasDoneInitialUpdate = false;
    bool selectOnMouseDown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridView)
};

//==============================================================================
/** The holder of one item's component: its place in the grid, selection and mouse. */
class GridView::ItemComponent : public juce::Component,
                                public juce::TooltipClient
{
public:
    explicit ItemComponent (GridView& owner);
    ~ItemComponent() override;

    void update (int newIndex, bool isSelected);

    int getIndex() const noexcept                       { return index; }
    bool isSelected() const noexcept                    { return selected; }
    juce::Component* getCustomComponent() const         { return custom.get(); }

    juce::String getTooltip() override;
    /** Tab into an item selects it, so that the arrows move on from there. */
    void focusOfChildComponentChanged (FocusChangeType) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class ItemAccessibilityHandler;

    GridView& owner;
    std::unique_ptr<juce::Component> custom;
    int index = -1;
    bool selected = false;
    bool selectOnMouseUp = false;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemComponent)
};
} // namespace Solvi
