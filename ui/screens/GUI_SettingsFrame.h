// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/toolkit/GridView.h"

class Controller;

namespace Solvi
{
class JsonFile;
}

/** The settings page: its header and the panels "File Locations", "Content Locations" and
    "Advanced" in a scrolling grid, side by side where the page is wide enough for two. */
class GUI_SettingsFrame final : public juce::Component,
                                public Solvi::GridViewModel,
                                private ProductManager::Listener
{
public:
    GUI_SettingsFrame (Solvi::JsonFile& settings, Controller& controller, ProductManager& productManager);
    ~GUI_SettingsFrame() override;

    Solvi::GridView& getGrid() noexcept { return grid; }

    /** The panel of the grid's item `index`, or none. */
    juce::Component* getPanel (int index) const;

    int getNumItems() override { return 4; }
    juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existing) override;
    bool isItemSelectable (int) override { return false; }

    void resized() override;

private:
    void productsChanged() override { grid.updateContent(); }
    void taskStateChanged (ProductManager::Task task, ProductManager::State state, float) override;

    Solvi::JsonFile& settings;
    Controller& controller;
    ProductManager& productManager;
    Solvi::GridView grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsFrame)
};

//==============================================================================
/** The page's title, "Settings". */
class GUI_SettingsHeader final : public juce::Component
{
public:
    GUI_SettingsHeader();
    void resized() override;

    static constexpr int panelHeight = 74;

private:
    std::unique_ptr<juce::Component> title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsHeader)
};
