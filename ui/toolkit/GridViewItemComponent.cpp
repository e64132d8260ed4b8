// SPDX-License-Identifier: GPL-3.0-or-later
// The holder of one grid item: the model's component in it, its selection, its clicks and
// its drag.
#include "ui/toolkit/GridView.h"

namespace Solvi
{
// Holds the component the model supplies for one item and turns mouse events on it into selection
// changes, model callbacks and drags. update() sets the index and the selected state that the
// event methods rely on, so it has to run before them. A press either selects at once or sets
// selectOnMouseUp, and mouseUp() then completes the deferred click unless a drag has begun.
GridView::ItemComponent::ItemComponent (GridView& o)
    : owner (o)
{
}

GridView::ItemComponent::~ItemComponent() = default;

void GridView::ItemComponent::update (int newIndex, bool isNowSelected)
{
    // Compares with the old values, so it has to come before they are overwritten below.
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

    // release() emptied the pointer before the model ran, so getting the same component back
    // deletes nothing here.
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

void GridView::ItemComponent::focusOfChildComponentChanged (FocusChangeType)
{
    // After the current event: the focus also moves while holders are refreshed or deleted,
    // and selecting refreshes them.
    juce::MessageManager::callAsync ([item = juce::Component::SafePointer<ItemComponent> (this)]
    {
        if (item != nullptr && ! item->selected && item->index >= 0 && item->hasKeyboardFocus (true))
            item->owner.selectItem (item->index, false, true);
    });
}

void GridView::ItemComponent::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    selectOnMouseUp = false;

    if (! isEnabled())
        return;

    // An item that is already selected waits for mouseUp(), so a drag can carry the whole
    // selection before a plain click reduces it to one item. Only one of the two branches leads to
    // itemClicked(), so a press reports one click at most.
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
        // Dragging an unselected item carries that item alone; the range end is exclusive, so
        // index 4 gives 4 to 5.
        items.clear();
        items.addRange ({ index, index + 1 });
    }

    // A void description, which is also the model's default answer, means there is nothing to
    // drag.
    const auto description = model->getDragSourceDescription (items);
    if (description.isVoid())
        return;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
    {
        // Keeps later drag events from starting a second drag and makes mouseUp() leave the
        // selection alone.
        dragStarted = true;
        container->startDragging (description, this, juce::ScaledImage(), model->mayDragToExternalWindows());
    }
}
} // namespace Solvi
