// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/CardPictures.h"
#include "ui/toolkit/GridView.h"

class Controller;
class GUI_IconLoader;
class ProgressFormatter;

/** What every page of products is made of: a grid whose items, headers first, flow in rows
    from the left, one card per shown product, and the cards' pictures kept ready around
    the view. One header may stay pinned at the top once scrolled past. A page says which
    products it shows and which headers come before them: see GUI_FamilyPage and
    GUI_QueuePage. */
class GUI_ContentArea : public juce::Component,
                        public Solvi::GridViewModel,
                        private juce::AsyncUpdater,
                        private ProductManager::Listener
{
public:
    /** Where the flow of items starts, and the distance between items. */
    static constexpr int rowStart = 56, spacing = 35;

    ~GUI_ContentArea() override;

    /** Reads the products again: filters, sorts and updates the grid. */
    void refresh();

    const std::vector<int>& getShownPlugins() const noexcept    { return plugins; }
    const std::vector<int>& getShownExpansions() const noexcept { return expansions; }
    Solvi::GridView& getGrid() noexcept                         { return grid; }

    //==============================================================================
    bool layoutItems() override;
    std::optional<juce::Point<int>> getContentSize() override;
    void gridWasScrolled() override;

    void resized() override;

protected:
    GUI_ContentArea (ProductManager& productManager, Controller& controller, ProgressFormatter& formatter,
                     GUI_IconLoader& iconLoader);

    /** The plug-ins and the expansions the page shows, each in the order they are shown. */
    struct Shown
    {
        std::vector<int> plugins, expansions;
    };
    virtual Shown chooseProducts() = 0;

    /** The grid item that stays at the top once scrolled past, or -1. */
    virtual int pinnedIndex() const = 0;

    /** Whether cards are drawn as icons, or as the rows of a list. */
    virtual bool showsIcons() const = 0;

    /** Called by a page once it is whole, since the grid asks the page its questions from
        then on: reads the products and fills the grid. */
    void startShowing();

    /** Reads the products again after the current event: a change of state comes from
        every product a batch touches, and the page reads them once. */
    void refreshLater()                                         { triggerAsyncUpdate(); }

    /** The width the headers take: the viewport's, less its scroll bar and the margins. */
    int headerWidth();
    /** Places `header` in a grid item, in place of `existing` unless it is `existing`. */
    juce::Component* placeHeader (juce::Component* header, juce::Component* existing);
    juce::Component* cardFor (int productId, bool selected, juce::Component* existing);
    void pinHeader();

    ProductManager& productManager;
    Controller& controller;
    ProgressFormatter& formatter;
    GUI_IconLoader& iconLoader;

private:
    void handleAsyncUpdate() override                           { refresh(); }

    std::vector<int> plugins, expansions;
    int pinnedRowY = 0;
    Solvi::GridView grid;
    CardPictures cardPictures { grid, iconLoader };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ContentArea)
};
