// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_SettingsPanel.h"

class ProductManager;

namespace Solvi
{
class JsonFile;
}

/** "File Locations": the user folder and the VST2 folder, each with "Move" (choose a
    folder) and "Default". A change is stored in the settings and handed to the product
    manager, which moves what lies in the old folder. */
class GUI_SettingsPaths final : public GUI_SettingsPanel
{
public:
    class GUI_Path final : public GUI_SettingsRow
    {
    public:
        using GUI_SettingsRow::GUI_SettingsRow;
    };

    GUI_SettingsPaths (Solvi::JsonFile& settings, ProductManager& productManager);

    /** What "Move" of the user row does with the folder the user chose. */
    void userFolderChosen (const juce::File& chosen);

    /** What "Move" of the VST2 row does with the folder the user chose. */
    void vst2FolderChosen (const juce::File& chosen);

    GUI_Path& getUserRow() noexcept { return userRow; }
    GUI_Path& getVst2Row() noexcept { return vst2Row; }

    void resized() override;

    static constexpr int panelHeight = 169;

private:
    void moveUserFolder();
    void moveVst2Folder();
    void setUserFolder (const juce::File& folder);
    void setVst2Folder (const juce::File& folder);
    void showFolders();
    void chooseFolder (const juce::String& chooserTitle, const juce::File& start, std::function<void (const juce::File&)> chosen);

    Solvi::JsonFile& settings;
    ProductManager& productManager;
    GUI_Path userRow { "User Folder" }, vst2Row { "VST2 Folder" };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GUI_SettingsPaths)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SettingsPaths)
};
