// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_Button.h"
#include "ui/screens/GUI_HeaderText.h"
#include "ui/screens/GUI_ProgressBar.h"
#include "ui/screens/GUI_SearchBox.h"
#include "ui/screens/GUI_ViewButton.h"

class Controller;
class ProductManager;
class ProgressFormatter;

/** The header above a family's expansions: the title, the search box, the filter-and-sort
    menu, the bulk actions over the shown expansions, the view switch, and while downloads
    wait the download line, the batch's bar and a button that stops them all. It stays
    pinned at the top of the page once scrolled past. */
class GUI_ExpHeader final : public juce::Component
{
public:
    static constexpr int height = 101;

    GUI_ExpHeader (ProductManager& productManager, ProgressFormatter& formatter, Controller& controller);
    ~GUI_ExpHeader() override;

    /** Told (filterMode, sortMode) when the user chooses from the filter menu. */
    std::function<void (int filterMode, int sortMode)> onFilterChange;
    std::function<void (const juce::String&)> onSearchChange;
    std::function<void (bool iconView)> onViewChange;

    /** The expansions the bulk actions act on. */
    void setProductIds (std::vector<int> ids)       { productIds = std::move (ids); }
    const std::vector<int>& getProductIds() const noexcept { return productIds; }

    void setModes (int filterMode, int sortMode);
    int getFilterMode() const noexcept              { return filterMode; }
    int getSortMode() const noexcept                { return sortMode; }
    juce::String getSearchText() const              { return searchBox.getText(); }

    /** The filter menu: its results are 100 + a filter mode or 200 + a sort mode. */
    juce::PopupMenu createFilterMenu();
    void applyFilterMenuResult (int result);

    /** The bulk actions over the header's products, each with its action. */
    juce::PopupMenu createBulkMenu();

    GUI_SearchBox& getSearchBox() noexcept          { return searchBox; }
    GUI_ViewButton& getViewButton() noexcept        { return viewButton; }
    GUI_Button& getFilterButton() noexcept          { return filterButton; }
    GUI_Button& getMenuButton() noexcept            { return menuButton; }
    GUI_Button& getCancelButton() noexcept          { return cancelButton; }
    GUI_ProgressBar& getProgressBar() noexcept      { return progressBar; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void update();

    ProductManager& productManager;
    ProgressFormatter& formatter;
    Controller& controller;
    GUI_HeaderText title { "Expansions" };
    GUI_SearchBox searchBox;
    GUI_Button filterButton { "Filter" };
    GUI_Button menuButton { "menu" };
    GUI_ViewButton viewButton;
    GUI_ProgressBar progressBar;
    GUI_Button cancelButton { "Cancel" };
    int filterMode = 0, sortMode = 1;
    std::vector<int> productIds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_ExpHeader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_ExpHeader)
};
