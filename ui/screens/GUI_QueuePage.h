// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_ContentArea.h"

/** The download queue's page: the queue header, pinned at the top, then a card for every
    family's queued, busy, paused or held product (held: waiting for the download window or
    an unmetered link), plug-ins first, each group in queue order; or, with nothing
    waiting at all, a line that says so.

    A waiting or paused card is dragged to another place among the cards that wait as it
    does (a running one keeps its place); a line shows where it will land, and the drop
    moves it there in the queue. */
class GUI_QueuePage final : public GUI_ContentArea,
                            public juce::DragAndDropContainer,
                            public juce::DragAndDropTarget
{
public:
    GUI_QueuePage (ProductManager& productManager, Controller& controller, ProgressFormatter& formatter,
                   GUI_IconLoader& iconLoader);

    /** What the page says when nothing is queued. */
    static constexpr const char* emptyQueueText = "The download queue is currently empty.";
    bool showsEmptyQueue() const;

    //==============================================================================
    int getNumItems() override;
    juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existing) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    //==============================================================================
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** Where the line of a drop shows now; empty while no drop would move anything. */
    juce::Rectangle<int> getDropLine() const noexcept { return dropLine; }

private:
    /** Where a drop of the product at `position` lands: the place in the stored queue, and
        the line that shows it; nothing when it would stay where it is. */
    struct Drop
    {
        int queuePosition = 0;
        juce::Rectangle<int> line;
    };
    std::optional<Drop> dropAt (int id, juce::Point<int> position);
    void showDropLine (juce::Rectangle<int> line);

    Shown chooseProducts() override;
    int pinnedIndex() const override                { return 0; }
    bool showsIcons() const override                { return true; }

    void productStateChanged (int id) override;
    void queueSizeChanged (int size) override;

    juce::Rectangle<int> dropLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_QueuePage)
};
