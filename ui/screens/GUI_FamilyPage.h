// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_ContentArea.h"

class GUI_ExpHeader;
class GUI_PluginHeader;
class Metadata;

/** The page of one product family: its plug-in header, the expansions header, which stays
    pinned at the top once scrolled past, and one card per expansion the header's search,
    filter and sort let through, as icons or as the rows of a list. */
class GUI_FamilyPage final : public GUI_ContentArea
{
public:
    GUI_FamilyPage (ProductManager& productManager, Controller& controller, Metadata& metadata, ProgressFormatter& formatter,
                    GUI_IconLoader& iconLoader, const juce::String& family);

    void setModes (int filterMode, int sortMode);
    void setIconView (bool shouldShowIcons);

    bool isIconView() const noexcept                { return iconView; }
    int getFilterMode() const noexcept              { return filterMode; }
    int getSortMode() const noexcept                { return sortMode; }
    const juce::String& getFamily() const noexcept  { return family; }

    /** Puts the keyboard focus into the expansions' search field; false when the family
        has no expansions to search. */
    bool focusSearch();

    GUI_ExpHeader* getExpHeader() const;
    GUI_PluginHeader* getPluginHeader() const;

    //==============================================================================
    int getNumItems() override;
    juce::Component* refreshComponentForItem (int index, bool isSelected, juce::Component* existing) override;
    std::optional<juce::Point<int>> getContentSize() override;

private:
    Shown chooseProducts() override;
    int pinnedIndex() const override;
    bool showsIcons() const override                { return iconView; }

    juce::Component* pluginHeaderFor (juce::Component* existing);
    juce::Component* expHeaderFor (juce::Component* existing);

    void productStateChanged (int id) override;

    Metadata& metadata;
    const juce::String family;
    int filterMode = 0, sortMode = 1;
    bool iconView = true;
    juce::String searchText;
    bool hasExpansions = false;
    juce::Component::SafePointer<GUI_PluginHeader> pluginHeader;
    juce::Component::SafePointer<GUI_ExpHeader> expHeader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_FamilyPage)
};
