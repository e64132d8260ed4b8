// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Solvi
{
/** What a `GridView` shows: one component per item, and the answers to the grid's questions. */
class GridViewModel
{
public:
    virtual ~GridViewModel() = default;

    virtual int getNumItems() = 0;

    /** The component for item `index`. `existingComponent` is what was returned last time for
        this place (or none): reuse it or delete it. The grid owns what is returned. */
    virtual juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existingComponent) = 0;

    virtual juce::String getNameForItem (int index)                              { return "Item " + juce::String (index + 1); }
    virtual bool isItemSelectable (int)                                          { return true; }
    virtual void itemClicked (int, const juce::MouseEvent&)                      {}
    virtual void itemDoubleClicked (int, const juce::MouseEvent&)                {}
    virtual void backgroundClicked (const juce::MouseEvent&)                     {}
    virtual void selectedItemsChanged (int /*lastItemSelected*/)                 {}
    virtual void deleteKeyPressed (int /*lastItemSelected*/)                     {}
    virtual void returnKeyPressed (int /*lastItemSelected*/)                     {}
    virtual void gridWasScrolled()                                               {}
    virtual juce::var getDragSourceDescription (const juce::SparseSet<int>&)     { return {}; }
    virtual bool mayDragToExternalWindows() const                                { return true; }
    virtual juce::String getTooltipForItem (int)                                 { return {}; }
    virtual juce::MouseCursor getMouseCursorForItem (int)                        { return juce::MouseCursor::NormalCursor; }

    /** True when the model has placed the item holders itself. */
    virtual bool layoutItems()                                                   { return false; }

    /** The size of the scrolled content, when the model decides it. */
    virtual std::optional<juce::Point<int>> getContentSize()                     { return std::nullopt; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GridViewModel)
};
} // namespace Solvi
