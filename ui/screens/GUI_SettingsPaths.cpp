// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SettingsPaths.h"

#include "platform/Paths.h"
#include "products/FolderChoices.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/toolkit/Palette.h"

// Lets the user change two folders, the user content folder and the VST2 folder, and shows where
// they are. "Move" opens a folder chooser, checks the choice and passes it to the folder's setter;
// "Default" goes straight to the setter. The setters write the settings, tell the product manager
// and then refresh the rows from it, so the rows show what the manager holds. Only moving the user
// folder first asks whether a plug-in is running. The answers arrive later, so the callbacks hold
// weak references in case the panel has gone.
GUI_SettingsPaths::GUI_SettingsPaths (Solvi::JsonFile& s, ProductManager& manager)
    : GUI_SettingsPanel ("File Locations", "paths"), settings (s), productManager (manager)
{
    addAndMakeVisible (userRow);
    addAndMakeVisible (vst2Row);

    // The stored folders reached the product manager with the other stored options when
    // the main component started; this panel shows what the manager holds.
    showFolders();

    userRow.moveButton.onClick = [this] { moveUserFolder(); };
    userRow.defaultButton.onClick = [this] { setUserFolder (Solvi::Paths::defaultUserContentFolder()); };
    vst2Row.moveButton.onClick = [this] { moveVst2Folder(); };
    vst2Row.defaultButton.onClick = [this] { setVst2Folder (Solvi::Paths::defaultVst2Folder()); };
}

void GUI_SettingsPaths::showFolders()
{
    // Half opacity sets the paths apart from the row titles, which use the full text colour.
    const auto colour = Palette::text.withMultipliedAlpha (0.5f);
    userRow.showPath (productManager.getUserFolder().getFullPathName(), colour);
    vst2Row.showPath (productManager.getVst2Folder().getFullPathName(), colour);
}

void GUI_SettingsPaths::chooseFolder (const juce::String& chooserTitle, const juce::File& start,
                                      std::function<void (const juce::File&)> chosen)
{
    // The chooser is a member because launchAsync returns at once and the object must outlive the
    // dialog. Both rows share it, so opening one replaces the chooser of the other.
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, start);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [chosen = std::move (chosen)] (const juce::FileChooser& c)
                          {
                              // A cancelled dialog gives an empty File; `chosen` is then not
                              // called and nothing changes.
                              if (c.getResult() != juce::File())
                                  chosen (c.getResult());
                          });
}

void GUI_SettingsPaths::moveUserFolder()
{
    // The user content of every family moves: no plug-in may be using it.
    productManager.isAnyPluginRunning ([weak = juce::WeakReference<GUI_SettingsPaths> (this)] (const juce::String& family, bool running)
    {
        // The panel may have been deleted before the answer came; its members must not be touched
        // then.
        if (weak == nullptr)
            return;

        if (running)
        {
            Solvi::showError (weak.get(), FolderChoices::pluginRunningRefusal (family));
            return;
        }

        // The chooser opens only after the answer, and its own callback tests the weak reference
        // again, as the panel can also go while the dialog is open.
        weak->chooseFolder ("Set user data folder", weak->productManager.getUserFolder(),
                            [weak] (const juce::File& chosen)
                            {
                                if (weak != nullptr)
                                    weak->userFolderChosen (chosen);
                            });
    });
}

void GUI_SettingsPaths::userFolderChosen (const juce::File& chosen)
{
    const auto folder = FolderChoices::userFolderFor (chosen);
    // Whether this worked is read from the disk below, so a folder that already existed passes as
    // well.
    folder.createDirectory();

    if (! folder.isDirectory())
    {
        Solvi::showError (this, FolderChoices::folderCreationRefusal (folder));
        return;
    }

    // Reached only with a folder that exists; a refusal above leaves the settings and the manager
    // as they were.
    setUserFolder (folder);
}

void GUI_SettingsPaths::setUserFolder (const juce::File& folder)
{
    settings.set ("/userpath", folder.getFullPathName());
    settings.save();
    productManager.setUserFolder (folder.getFullPathName(), true);
    // Must follow the manager's call, since showFolders reads the folder back from the manager and
    // would otherwise show the old one.
    showFolders();
}

// Unlike the user folder, this one opens its chooser at once, without asking about running
// plug-ins.
void GUI_SettingsPaths::moveVst2Folder()
{
    chooseFolder ("Set VST2 folder", productManager.getVst2Folder(),
                  [weak = juce::WeakReference<GUI_SettingsPaths> (this)] (const juce::File& chosen)
                  {
                      if (weak != nullptr)
                          weak->vst2FolderChosen (chosen);
                  });
}

void GUI_SettingsPaths::vst2FolderChosen (const juce::File& chosen)
{
    // An empty text means the folder is accepted. Otherwise the text is shown and the old folder
    // stays in use.
    if (const auto refusal = FolderChoices::vst2FolderRefusal (productManager, chosen); refusal.isNotEmpty())
    {
        Solvi::showError (this, refusal);
        return;
    }

    setVst2Folder (chosen);
}

// Also called by "Default", which skips the refusal check made for a chosen folder.
void GUI_SettingsPaths::setVst2Folder (const juce::File& folder)
{
    settings.set ("/vst2path", folder.getFullPathName());
    settings.save();
    productManager.setVst2Folder (folder.getFullPathName(), true);
    showFolders();
}

void GUI_SettingsPaths::resized()
{
    // Two rows of 35 and the gap of 15 need 85, so with the 84 RowStack keeps free, a panel lower
    // than 169 cuts the second row short first.
    RowStack rows (*this);
    userRow.setBounds (rows.take (GUI_SettingsRow::height));
    rows.skip (15);
    vst2Row.setBounds (rows.take (GUI_SettingsRow::height));
}
