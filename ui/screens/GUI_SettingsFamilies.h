// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "ui/screens/GUI_DiskSpace.h"
#include "ui/screens/GUI_SettingsPanel.h"

#include <map>

class Controller;

/** "Content Locations": a row per family with its library folder, "Default" and "Move",
    and below them a usage bar for each drive that holds a library. Moving asks first
    whether the family's plug-in is running; without modifier keys it offers the other
    drives, with Shift, Ctrl or Alt the folder chooser (Shift: point the family at the
    folder without moving its content). */
class GUI_SettingsFamilies final : public GUI_SettingsPanel,
                                   private ProductManager::Listener
{
public:
    class GUI_Family;
    class GUI_Drive;

    GUI_SettingsFamilies (Controller& controller, ProductManager& productManager);
    ~GUI_SettingsFamilies() override;

    /** Told when the panel's height changed with its rows. */
    std::function<void()> onHeightChanged;

    const juce::OwnedArray<GUI_Family>& getFamilyRows() const noexcept { return familyRows; }
    const juce::OwnedArray<GUI_Drive>& getDriveBars() const noexcept { return driveBars; }

    void resized() override;

    static constexpr const char* noOtherDrives = "Content can not be moved to another drive, no additional drives detected.";

private:
    void rebuild();
    void refreshFamilyBytes();

    void familyAdded (const juce::String&) override { rebuild(); }
    void foldersChanged() override { rebuild(); }
    void productStateChanged (int) override { refreshFamilyBytes(); }
    void fileListUpdated (int) override { refreshFamilyBytes(); }
    void productProgressChanged (int) override { refreshFamilyBytes(); }

    Controller& controller;
    ProductManager& productManager;
    juce::OwnedArray<GUI_Family> familyRows;
    juce::OwnedArray<GUI_Drive> driveBars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsFamilies)
};

//==============================================================================
/** A family's row: its library folder, or what is wrong with it in red. */
class GUI_SettingsFamilies::GUI_Family final : public GUI_SettingsRow
{
public:
    GUI_Family (GUI_SettingsFamilies& owner, const juce::String& family);

    const juce::String& getFamily() const noexcept { return family; }

    /** "Move": the drive picker, the folder chooser or a refusal, as the modifier keys and
        the drives say, once the family's plug-in is known not to run. */
    void move (juce::ModifierKeys modifiers);

    /** The dialog that offers the drives; the content moves to "Solvi/<family> library"
        on the chosen one. Queued downloads stop first, their files kept. */
    void changeFamilyPathSimple();

    /** The folder chooser, or with `useDefault` the default folder. Queued downloads stop
        first, their files kept. */
    void changeFamilyPathLegacy (bool move, bool useDefault);

    /** Moves the content to `target`, or points the family at it, or says why not (and
        returns false). */
    bool apply (bool move, const juce::File& target);

    /** Creates the folder and applies it; a folder it created is removed when refused. */
    void applyToCreatedFolder (bool move, const juce::File& folder);

private:
    void stopQueuedDownloads();

    GUI_SettingsFamilies& owner;
    const juce::String family;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_Family)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_Family)
};

//==============================================================================
/** A drive's usage bar, with the families whose libraries lie on it. */
class GUI_SettingsFamilies::GUI_Drive final : public juce::Component
{
public:
    explicit GUI_Drive (GUI_SettingsFamilies& owner);

    void addFamily (const juce::String& family);
    void refreshFamilyBytes();

    const juce::StringArray& getFamilies() const noexcept { return families; }
    GUI_DiskSpace& getDiskSpace() noexcept { return diskSpace; }

    void resized() override { diskSpace.setBounds (getLocalBounds()); }

private:
    GUI_SettingsFamilies& owner;
    GUI_DiskSpace diskSpace;
    juce::StringArray families;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_Drive)
};
