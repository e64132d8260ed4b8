// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/CardPictures.h"
#include "ui/toolkit/GridView.h"

class Controller;
class GUI_ExpHeader;
class GUI_IconLoader;
class GUI_PluginHeader;
class GUI_QueueHeader;
class Metadata;
class ProgressFormatter;

/** A page of products: a family's (its plug-in header, the expansions header and one card
    per shown expansion) or, in queue mode, the download queue's (the queue header and one
    card per queued or busy product). The items flow in rows from the left; the
    expansions header stays pinned at the top once scrolled past. */
class GUI_ContentArea final : public juce::Component,
                              public Solvi::GridViewModel,
                              private juce::AsyncUpdater,
                              private ProductManager::Listener
{
public:
    /** Where the flow of items starts, and the distance between items. */
    static constexpr int rowStart = 56, spacing = 35;

    /** An empty family shows every family's products (the queue page's way). */
    GUI_ContentArea (ProductManager& productManager, Controller& controller, Metadata& metadata,
                     ProgressFormatter& formatter, GUI_IconLoader& iconLoader, const juce::String& family);
    ~GUI_ContentArea() override;

    /** Reads the products again: filters, sorts and updates the grid. */
    void refresh();

    void setQueueMode (bool shouldShowQueue);
    void setModes (int filterMode, int sortMode);
    void setIconView (bool shouldShowIcons);

    bool isQueueMode() const noexcept                       { return queueMode; }
    bool isIconView() const noexcept                        { return iconView; }
    int getFilterMode() const noexcept                      { return filterMode; }
    int getSortMode() const noexcept                        { return sortMode; }
    const juce::String& getFamily() const noexcept          { return family; }
    const std::vector<int>& getShownPlugins() const noexcept    { return plugins; }
    const std::vector<int>& getShownExpansions() const noexcept { return expansions; }

    Solvi::GridView& getGrid() noexcept                     { return grid; }
    GUI_ExpHeader* getExpHeader() const;
    GUI_PluginHeader* getPluginHeader() const;

    /** What the page says when nothing is queued. */
    static constexpr const char* emptyQueueText = "The download queue is currently empty.";
    bool showsEmptyQueue() const;

    //==============================================================================
    int getNumItems() override;
    juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existing) override;
    bool layoutItems() override;
    std::optional<juce::Point<int>> getContentSize() override;
    void gridWasScrolled() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** The width the headers take: the viewport's, less its scroll bar and the margins. */
    int headerWidth();
    juce::Component* headerFor (int index, juce::Component* existing);
    juce::Component* cardFor (int productId, bool selected, juce::Component* existing, bool iconViewCard);
    void pinExpHeader();
    int expHeaderIndex() const;

    void handleAsyncUpdate() override                       { refresh(); }
    void productStateChanged (int id) override;
    void queueSizeChanged (int size) override;

    ProductManager& productManager;
    Controller& controller;
    Metadata& metadata;
    ProgressFormatter& formatter;
    GUI_IconLoader& iconLoader;
    const juce::String family;
    int filterMode = 0, sortMode = 1;
    bool queueMode = false, iconView = true;
    juce::String searchText;
    std::vector<int> plugins, expansions;
    bool hasExpansions = false;
    int expHeaderRowY = 0;
    juce::Component::SafePointer<GUI_PluginHeader> pluginHeader;
    juce::Component::SafePointer<GUI_ExpHeader> expHeader;
    Solvi::GridView grid;
    CardPictures cardPictures { grid };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ContentArea)
};
