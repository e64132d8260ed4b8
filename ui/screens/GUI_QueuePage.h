// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_ContentArea.h"

/** The download queue's page: the queue header, pinned at the top, then a card for every
    family's queued or busy product, plug-ins first and expansions in queue order; or, with
    nothing queued, a line that says so. */
class GUI_QueuePage final : public GUI_ContentArea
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

private:
    Shown chooseProducts() override;
    int pinnedIndex() const override                { return 0; }
    bool showsIcons() const override                { return true; }

    void productStateChanged (int id) override;
    void queueSizeChanged (int size) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_QueuePage)
};
