// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SettingsFamilies.h"

#include "ui/screens/Controller.h"
#include "common/ByteFormat.h"
#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/VolumeProbe.h"
#include "products/FolderChoices.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/toolkit/ModalDialog.h"
#include "ui/toolkit/Palette.h"

namespace
{
/** The mount a library folder lies on, or will be made on; empty for none. Judged from the
    mount table alone: building the page must not wait on a drive that stopped answering. */
juce::String driveKey (const juce::String& path)
{
    // A path that is not absolute gets the empty key, so in rebuild() all families with such a
    // path share one bar.
    return juce::File::isAbsolutePath (path) ? Solvi::mountHolding (juce::File (path)) : juce::String();
}

juce::File libraryFolderOf (const ProductManager& manager, const juce::String& family)
{
    const auto path = manager.getLibraryFolder (family);
    // Tested first because juce::File expects an absolute path. An empty File tells the callers
    // that there is no usable folder.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}
} // namespace

//==============================================================================
GUI_SettingsFamilies::GUI_SettingsFamilies (Controller& c, ProductManager& manager)
    : GUI_SettingsPanel ("Content Locations", "families"), controller (c), productManager (manager)
{
    productManager.addListener (this);
    rebuild();
}

GUI_SettingsFamilies::~GUI_SettingsFamilies()
{
    productManager.removeListener (this);
}

void GUI_SettingsFamilies::rebuild()
{
    // Clearing deletes the rows, so no plain pointer to one may be kept across a rebuild; the
    // rows' own callbacks hold weak references for this reason.
    familyRows.clear();
    driveBars.clear();

    std::map<juce::String, GUI_Drive*> barsByDrive;
    for (const auto& family : productManager.getFamilies())
    {
        addAndMakeVisible (familyRows.add (new GUI_Family (*this, family)));

        const auto key = driveKey (productManager.getStoredLibraryFolder (family));
        // A reference into the map, so that a bar made below is also recorded for the next family
        // with the same key. Three families on two mounts give three rows and two bars.
        auto*& bar = barsByDrive[key];
        if (bar == nullptr)
            addAndMakeVisible (bar = driveBars.add (new GUI_Drive (*this)));
        bar->addFamily (family);
    }

    // These steps have to agree with resized(): a bar's 55 is its 40 and the gap of 15 after it.
    // Three families on two mounts give 150 + 110 + 99 = 359.
    const auto newHeight = 50 * familyRows.size() + 55 * driveBars.size() + 99;
    if (newHeight != getHeight())
    {
        setSize (getWidth(), newHeight);
        if (onHeightChanged != nullptr)
            onHeightChanged();
    }
    // setSize() lays out only when the size changes. With the same counts as before the height is
    // equal, yet the rows and bars are new and have no bounds.
    resized();
}

// Updates the figures in place, without a new layout; which family belongs to which bar stays as
// rebuild() left it.
void GUI_SettingsFamilies::refreshFamilyBytes()
{
    for (auto* bar : driveBars)
        bar->refreshFamilyBytes();
}

void GUI_SettingsFamilies::resized()
{
    RowStack rows (*this);
    for (auto* row : familyRows)
    {
        row->setBounds (rows.take (GUI_SettingsRow::height));
        rows.skip (15);
    }

    if (! driveBars.isEmpty())
        rows.skip (30);

    for (auto* bar : driveBars)
    {
        bar->setBounds (rows.take (40));
        rows.skip (15);
    }
}

//==============================================================================
GUI_SettingsFamilies::GUI_Family::GUI_Family (GUI_SettingsFamilies& o, const juce::String& f)
    : GUI_SettingsRow (f + " Content Folder"), owner (o), family (f)
{
    // The folder is judged on a thread of its own: on a drive that stopped answering that
    // takes the probe's bound, which the page must not wait for. The path shows meanwhile.
    const auto path = owner.productManager.getLibraryFolder (family);
    const auto shown = juce::File::isAbsolutePath (path) ? juce::File (path).getFullPathName() : path;
    showPath (shown, Palette::text.withMultipliedAlpha (0.4f));

    // The thread works on copies, as the row may be deleted while it runs. The weak reference is
    // only carried along here and is looked at on the message thread, where the row lives.
    juce::Thread::launch ([family = family, path, shown, weak = juce::WeakReference<GUI_Family> (this)]
    {
        const auto problem = FolderChoices::libraryFolderProblem (family, path);
        // Without a problem the pale path set above simply stays.
        if (problem.isEmpty())
            return;

        juce::MessageManager::callAsync ([weak, text = problem + shown]
        {
            if (auto* row = weak.get())
                row->showPath (text, juce::Colours::red.withMultipliedAlpha (0.7f));
        });
    });

    moveButton.onClick = [this]
    {
        owner.productManager.isPluginRunning (family, [weak = juce::WeakReference<GUI_Family> (this)] (bool running)
        {
            if (weak == nullptr)
                return;

            // The modifier keys are read when the answer arrives, so they count as they are held
            // then and not as they were at the click.
            if (running)
                weak->owner.controller.showError (FolderChoices::pluginRunningRefusal (weak->family));
            else
                weak->move (juce::ModifierKeys::getCurrentModifiersRealtime());
        });
    };

    // After the click: the change rebuilds the panel, and with it this row and its button.
    defaultButton.onClick = [this]
    {
        // Read before the call is deferred, so that letting go of Shift in between changes
        // nothing. Shift asks for the content not to be moved.
        const auto moveContent = ! juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown();
        juce::MessageManager::callAsync ([moveContent, weak = juce::WeakReference<GUI_Family> (this)]
        {
            if (weak != nullptr)
                weak->changeFamilyPathLegacy (moveContent, true);
        });
    };
}

void GUI_SettingsFamilies::GUI_Family::move (juce::ModifierKeys modifiers)
{
    // Any of the three keys leads to the folder chooser, but only Shift decides about the content:
    // Ctrl alone opens a chooser that moves it, Shift one that does not. Without a key the list of
    // drives is offered, which makes sense only with more than one.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        changeFamilyPathLegacy (! modifiers.isShiftDown(), false);
    else if (Solvi::getDriveCount() > 1)
        changeFamilyPathSimple();
    else
        owner.controller.showError (noOtherDrives);
}

// Called at the start of both ways to change the folder, before a dialog opens, so the downloads
// are cancelled even when the user then picks nothing.
void GUI_SettingsFamilies::GUI_Family::stopQueuedDownloads()
{
    // Files on their way into the old folder would land beside a moving folder.
    if (owner.productManager.getQueueSize() > 0)
        owner.productManager.cancelAll (false);
}

void GUI_SettingsFamilies::GUI_Family::changeFamilyPathSimple()
{
    stopQueuedDownloads();

    const auto drives = Solvi::getDriveChoices();
    const auto current = libraryFolderOf (owner.productManager, family);

    juce::StringArray items;
    int preselected = 0;
    for (int i = 0; i < drives.size(); ++i)
    {
        const juce::File root (drives[i].root);
        items.add (drives[i].label + " (" + drives[i].root + ") - "
                   + (drives[i].responding ? Solvi::formatBytes (drives[i].freeBytes, 1000, 1, true) + " free"
                                           : juce::String ("not responding")));
        // A later match replaces an earlier one: with the roots / and /mnt/data in that order, a
        // folder below /mnt/data matches both and index 1 wins. Without a match the first entry
        // stays preselected.
        if (drives[i].responding && (current == root || current.isAChildOf (root)))
            preselected = i;
    }

    auto* host = findParentComponentOfClass<Solvi::DialogHost::Owner>();
    auto* parent = dynamic_cast<juce::Component*> (host);
    if (parent == nullptr)
        return;

    auto dialog = std::make_shared<Solvi::ModalDialog> ("Move Content", "Select new drive for content:",
                                                        juce::StringArray { "Cancel", "Move" });
    auto* box = dialog->addComboBox ("drives", items, 270, 38);
    // Drives that do not respond are disabled and not left out, so that an index in the box
    // remains an index into drives.
    for (int i = 0; i < drives.size(); ++i)
        box->setItemEnabled (box->getItemId (i), drives[i].responding);
    box->setSelectedItemIndex (preselected, juce::dontSendNotification);
    Solvi::log ("Dialog \"Move Content\": " + items.joinIntoString ("; ") + " [Cancel | Move]", Solvi::logInfo);

    auto& shown = *dialog;
    // The callback holds a copy of the shared pointer, so the dialog, and with it the box captured
    // as a plain pointer, lasts as long as the callback. The row may go meanwhile and is held
    // weakly.
    shown.show (*parent, [dialog, box, drives, weak = juce::WeakReference<GUI_Family> (this)] (int answer)
    {
        if (answer != 1 || weak == nullptr)
            return;

        // The box always has a selection: it starts with one and offers no empty item.
        const auto index = box->getSelectedItemIndex();
        // Judged by the drives as they were when the dialog was built. An index out of range, or a
        // drive that did not respond then, gives an empty File, and nothing changes.
        const auto root = juce::isPositiveAndBelow (index, drives.size()) && drives[index].responding
                              ? juce::File (drives[index].root) : juce::File();
        if (root == juce::File())
            return;

        // This way always asks for the content to be moved; setting the folder without a move is
        // left to the chooser.
        weak->applyToCreatedFolder (true, FolderChoices::libraryFolderFor (weak->family, root.getChildFile ("Solvi")));
    });
}

// With useDefault the change is made before this returns and no chooser opens; otherwise it is
// made in the chooser's callback, later. Both ways hand moveContent on to apply().
void GUI_SettingsFamilies::GUI_Family::changeFamilyPathLegacy (bool moveContent, bool useDefault)
{
    stopQueuedDownloads();

    if (useDefault)
    {
        const auto folder = owner.productManager.defaultLibraryFolder (family, false);
        Solvi::log ("Requesting admin access to create: " + folder, Solvi::logWarning);
        // The default folder may lie where the user cannot write, so it is created through the
        // elevated operation, and before apply() judges it.
        Solvi::ElevatedFileOperation operation;
        operation.addCreateDirectory (folder);
        operation.execute (false);
        apply (moveContent, juce::File (folder));
        return;
    }

    const auto current = libraryFolderOf (owner.productManager, family);
    // Kept in a member because launchAsync() returns at once and the chooser has to live until its
    // callback.
    chooser = std::make_unique<juce::FileChooser> ((moveContent ? "Move library folder for " : "Set library folder for ") + family,
                                                   current.getParentDirectory());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [moveContent, weak = juce::WeakReference<GUI_Family> (this)] (const juce::FileChooser& c)
                          {
                              // A cancelled chooser returns an empty File.
                              if (weak == nullptr || c.getResult() == juce::File())
                                  return;

                              weak->applyToCreatedFolder (moveContent, FolderChoices::libraryFolderFor (weak->family, c.getResult()));
                          });
}

void GUI_SettingsFamilies::GUI_Family::applyToCreatedFolder (bool moveContent, const juce::File& folder)
{
    // The folder must exist to be judged; one made only for that goes again when refused.
    const auto existed = folder.exists();
    folder.createDirectory();

    // After a successful apply() this row may be gone, so only the parameter and the local are
    // used from here on. deleteFile() does not take a folder that still holds files, unlike
    // deleteRecursively().
    if (! apply (moveContent, folder) && ! existed)
        folder.deleteFile();
}

bool GUI_SettingsFamilies::GUI_Family::apply (bool moveContent, const juce::File& target)
{
    // The controller's calls end in rebuilding this panel, and so in deleting this row:
    // nothing of it is used once they have begun.
    const auto name = family;
    auto& controller = owner.controller;
    const auto plan = FolderChoices::planLibraryChange (owner.productManager, name, target, moveContent);

    // Only refuse returns false, with the error shown and no change begun. A plan of none counts
    // as success, so applyToCreatedFolder() keeps the folder.
    switch (plan.action)
    {
        case FolderChoices::LibraryPlan::refuse:  controller.showError (plan.error); return false;
        case FolderChoices::LibraryPlan::move:    controller.relocateLibrary (name, target.getFullPathName()); break;
        case FolderChoices::LibraryPlan::repoint: controller.changeLibraryFolder (name, target.getFullPathName()); break;
        case FolderChoices::LibraryPlan::none:    break;
    }
    return true;
}

//==============================================================================
GUI_SettingsFamilies::GUI_Drive::GUI_Drive (GUI_SettingsFamilies& o)
    : owner (o)
{
    addAndMakeVisible (diskSpace);
}

void GUI_SettingsFamilies::GUI_Drive::addFamily (const juce::String& family)
{
    // The families of a bar share one mount key, so the first one's folder stands for them all
    // when the space is measured.
    if (families.isEmpty())
        diskSpace.setFolder (libraryFolderOf (owner.productManager, family));

    diskSpace.setFamilyBytes (family, owner.productManager.getFamilyInstalledBytes (family));
    families.add (family);
}

// Asks again for the bytes of the families that addFamily() recorded; the folder is not set a
// second time.
void GUI_SettingsFamilies::GUI_Drive::refreshFamilyBytes()
{
    for (const auto& family : families)
        diskSpace.setFamilyBytes (family, owner.productManager.getFamilyInstalledBytes (family));
}
