// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/GUI_QueueButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
class JsonFile;
}

/** A family's entry in the sidebar: one of a radio group, filled while chosen. */
class GUI_SidebarButton : public juce::Button
{
public:
    explicit GUI_SidebarButton (const juce::String& familyName);
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

protected:
    void paintHighlight (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown);
};

/** The sidebar's way to the settings pages: a family button with the cog in front. */
class GUI_SettingsButton final : public GUI_SidebarButton
{
public:
    GUI_SettingsButton();
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The left column: the maker's mark, one button per product family, the download
    queue's button and the settings button. Choosing one reports its page index to the owner: a family's index from 0,
    -1 for the download queue, -2 for the settings. */
class GUI_Sidebar final : public juce::Component,
                          private juce::AsyncUpdater,
                          private ProductManager::Listener
{
public:
    GUI_Sidebar (Solvi::JsonFile& settings, ProductManager& productManager, ProgressFormatter& formatter,
                 std::function<void (int)> onSelect);
    ~GUI_Sidebar() override;

    /** Toggles exactly the matching button, remembers a family under "/ui/selectedFamily"
        and tells the owner. */
    void selectFamily (int index);

    /** Chooses the entry at `position` from the top (the families, then the queue, then the
        settings) as a click does, and gives it the keyboard focus; false when there is none. */
    bool chooseEntry (int position);

    int getNumFamilyButtons() const noexcept { return familyButtons.size(); }
    GUI_SidebarButton* getFamilyButton (int index) const { return familyButtons[index]; }
    GUI_SettingsButton& getSettingsButton() noexcept { return settingsButton; }
    GUI_QueueButton& getQueueButton() noexcept { return queueButton; }

    /** Shows "Offline" under the maker's mark while the server cannot be reached. */
    void setOffline (bool offline);
    bool isShowingOffline() const { return offlineLabel.isVisible(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void productsChanged() override { triggerAsyncUpdate(); }
    /** Makes the family buttons anew and selects the remembered family, or the first. */
    void handleAsyncUpdate() override;

    Solvi::JsonFile& settings;
    ProductManager& productManager;
    std::function<void (int)> onSelect;
    juce::OwnedArray<GUI_SidebarButton> familyButtons;
    GUI_QueueButton queueButton;
    GUI_SettingsButton settingsButton;
    juce::Label offlineLabel { "offline", "Offline" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_Sidebar)
};
