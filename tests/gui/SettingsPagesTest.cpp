// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page as it is built and used: its four panels, the folder rules and every
// refusal of a family's or the user's folder, the drives' usage bars and the switches.
#include "app/MainComponent.h"
#include "gui/CatalogFixture.h"
#include "settings/EulaHash.h"
#include "ui/screens/EmbeddedTexts.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "products/FolderChoices.h"
#include "products/StoredProxy.h"
#include "ui/screens/GUI_SettingsFamilies.h"
#include "ui/screens/GUI_SettingsFrame.h"
#include "ui/screens/GUI_SettingsOptions.h"
#include "common/DocumentSignature.h"
#include "ui/screens/GUI_SettingsPaths.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/Palette.h"
#include "platform/VolumeProbe.h"
#include "support/HangingMount.h"
#include "support/Skips.h"

#include <sys/stat.h>

namespace
{
using namespace Solvi::test;
using Solvi::JsonFile;
using Solvi::Paths;

void writePicture (const juce::Image& image, const juce::String& name)
{
    // For a person to look at; the tests judge the components, not the picture.
    const auto file = juce::File (SOLVI_BIN_DIR).getSiblingFile ("Testing").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

juce::uint64 deviceOf (const juce::File& folder)
{
    struct stat info {};
    return stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::uint64) info.st_dev : 0;
}

/** The first component of type T below `parent` that `matches`, or none. */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& matches)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && matches (*found))
            return found;
        if (auto* below = findChild<T> (*child, matches))
            return below;
    }
    return nullptr;
}

class SettingsPagesTest : public CatalogTest
{
protected:
    SettingsPagesTest()
    {
        // Content may not go into the temporary folder, and the sandbox lies in it.
        const auto* previous = std::getenv ("TMPDIR");
        savedTmp = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
        const auto tmp = sandbox.root().getChildFile ("tmp");
        tmp.createDirectory();
        setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    }

    ~SettingsPagesTest() override
    {
        if (savedTmp)
            setenv ("TMPDIR", savedTmp->c_str(), 1);
        else
            unsetenv ("TMPDIR");
    }

    void SetUp() override { loadCatalog(); }

    std::unique_ptr<GUI_SettingsFamilies> familiesPanel()
    {
        auto panel = std::make_unique<GUI_SettingsFamilies> (controller, manager);
        panel->setSize (650, panel->getHeight());
        owner.addAndMakeVisible (*panel);
        return panel;
    }

    GUI_SettingsFamilies::GUI_Family& row (GUI_SettingsFamilies& panel, const juce::String& family)
    {
        for (auto* r : panel.getFamilyRows())
            if (r->getFamily() == family)
                return *r;
        throw std::runtime_error ("no row");
    }

    juce::File library (const juce::String& family) const { return juce::File (manager.getLibraryFolder (family)); }

    /** The error the dialog shows now, closing it; empty when none shows. */
    juce::String takeError()
    {
        if (shownDialog (500) != "Error")
            return {};
        const auto text = dialog().getText();
        dialog().hide();
        return text;
    }

    std::optional<std::string> savedTmp;
};

TEST_F (SettingsPagesTest, TheFrameShowsFourPanelsSideBySideWhenWide)
{
    GUI_SettingsFrame frame (settings, controller, manager);
    owner.addAndMakeVisible (frame);
    frame.setSize (1400, 900);

    ASSERT_EQ (frame.getGrid().getNumItems(), 4);
    const juce::StringArray ids { "", "paths", "families", "advanced" };
    for (int i = 1; i < 4; ++i)
    {
        ASSERT_NE (frame.getPanel (i), nullptr);
        EXPECT_EQ (frame.getPanel (i)->getComponentID(), ids[i]);
        EXPECT_EQ (frame.getPanel (i)->getWidth(), 650);
    }
    EXPECT_EQ (frame.getPanel (0)->getHeight(), 74);
    EXPECT_EQ (frame.getPanel (1)->getHeight(), 169);
    EXPECT_EQ (frame.getPanel (2)->getHeight(), 50 * 2 + 55 * 1 + 99) << "two families on one drive";
    EXPECT_EQ (frame.getPanel (3)->getHeight(), 84 + 35 * 6 + 24 + 11 + 24 + 11 + 24)
        << "three switches, the download window, the download limit, the scale, the proxy's two rows and the signing line";

    // Two columns: the paths panel stands beside the header, the options beside the families.
    const auto holder = [&frame] (int i) { return frame.getGrid().getItemComponent (i)->getBoundsInParent(); };
    EXPECT_EQ (holder (1).getY(), holder (0).getY());
    EXPECT_GT (holder (1).getX(), holder (0).getRight());
    writePicture (frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f), "settings-frame");

    // A narrow page: one column, each panel 20 px narrower than the grid.
    frame.setSize (600, 900);
    EXPECT_EQ (frame.getPanel (2)->getWidth(), 580);
    EXPECT_GT (holder (1).getY(), holder (0).getBottom());

    // The rows show what the manager holds; a library that is gone is named in red.
    auto& families = *dynamic_cast<GUI_SettingsFamilies*> (frame.getPanel (2));
    EXPECT_EQ (row (families, "Zorvan").getShownPath(), library ("Zorvan").getFullPathName());
    auto& paths = *dynamic_cast<GUI_SettingsPaths*> (frame.getPanel (1));
    EXPECT_EQ (paths.getUserRow().getShownPath(), manager.getUserFolder().getFullPathName());
    EXPECT_EQ (paths.getVst2Row().getShownPath(), manager.getVst2Folder().getFullPathName());

    const auto isShown = [this, &families] (const juce::String& text)
    {
        return pumpMessagesUntil ([&] { return row (families, "Tramor").getShownPath() == text; }, 5000);
    };

    // As on the first day: the page judged a library missing before the set-up made it.
    // The folder above it is locked meanwhile, so the program's own work cannot make it first.
    if (! Solvi::test::runningAsRoot())
    {
        const auto above = library ("Tramor").getParentDirectory();
        library ("Tramor").deleteRecursively();
        chmod (above.getFullPathName().toRawUTF8(), 0555);
        manager.jobHost().getEvents().foldersChanged();
        EXPECT_TRUE (isShown ("Folder does not exist: " + library ("Tramor").getFullPathName())) << row (families, "Tramor").getShownPath();

        chmod (above.getFullPathName().toRawUTF8(), 0755);
        manager.createLibraryFolders (false);
        EXPECT_TRUE (isShown (library ("Tramor").getFullPathName())) << row (families, "Tramor").getShownPath();
    }

    // A library that cannot be there is named in red.
    const auto blocked = sandbox.home().getChildFile ("a file").getChildFile ("Tramor library");
    ASSERT_TRUE (blocked.getParentDirectory().replaceWithText ("not a folder"));
    manager.setLibraryFolder ("Tramor", blocked.getFullPathName(), false);
    EXPECT_TRUE (isShown ("Folder does not exist: " + blocked.getFullPathName())) << row (families, "Tramor").getShownPath();

    // One on a drive that is away: the mount point it was last seen on is none now.
    const auto mountPoint = sandbox.home().getChildFile ("Drives/Samples");
    const auto away = mountPoint.getChildFile ("Tramor library");
    ASSERT_TRUE (mountPoint.createDirectory());
    JsonFile familySettings (Solvi::Paths::familySettingsFile ("Tramor"));
    familySettings.set ("/library_drive", mountPoint.getFullPathName());
    ASSERT_TRUE (familySettings.save());
    manager.setLibraryFolder ("Tramor", away.getFullPathName(), false);
    EXPECT_TRUE (isShown ("Drive not connected: " + away.getFullPathName())) << row (families, "Tramor").getShownPath();
}

TEST_F (SettingsPagesTest, FolderNameRules)
{
    const auto base = sandbox.home().getChildFile ("Drive");
    struct Case
    {
        juce::String chosen;
        juce::String family; // empty: the user folder
        juce::String expected;
    };
    const Case cases[] = {
        { "Audio", {}, "Audio/Solvi User Content" },
        { "My User Content", {}, "My User Content" },
        { "my user content", {}, "my user content" },
        { "Sounds", "Zorvan", "Sounds/Zorvan library" },
        { "Zorvan stuff", "Zorvan", "Zorvan stuff" },
        { "old zorvan", "Zorvan", "old zorvan" },
        { "Zorvan", "Tramor", "Zorvan/Tramor library" },
    };
    for (const auto& c : cases)
    {
        const auto chosen = base.getChildFile (c.chosen);
        const auto result = c.family.isEmpty() ? FolderChoices::userFolderFor (chosen) : FolderChoices::libraryFolderFor (c.family, chosen);
        EXPECT_EQ (result, base.getChildFile (c.expected)) << c.family << " " << c.chosen;
    }

    // A library in a plain drive folder without the family's name is not carried along
    // when the family moves: the family is pointed at the new folder and nothing moves.
    const auto plain = base.getChildFile ("Content");
    const auto target = base.getChildFile ("Elsewhere/Zorvan library");
    ASSERT_TRUE (plain.createDirectory() && target.createDirectory());
    manager.setLibraryFolder ("Zorvan", plain.getFullPathName(), false);
    EXPECT_EQ (FolderChoices::planLibraryChange (manager, "Zorvan", target, true).action, FolderChoices::LibraryPlan::repoint);
    manager.setLibraryFolder ("Zorvan", base.getChildFile ("Zorvan library").getFullPathName(), true);
    EXPECT_EQ (FolderChoices::planLibraryChange (manager, "Zorvan", target, true).action, FolderChoices::LibraryPlan::move);
}

TEST_F (SettingsPagesTest, RefusedFoldersSayWhyAndChangeNothing)
{
    auto panel = familiesPanel();
    auto paths = std::make_unique<GUI_SettingsPaths> (settings, manager);
    owner.addAndMakeVisible (*paths);

    const auto zorvan = library ("Zorvan");
    const auto documents = Paths::documents();
    const auto desktop = Paths::desktop();
    ASSERT_TRUE (documents.createDirectory() && desktop.getChildFile ("Sounds").createDirectory());
    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::String error;
    };
    const std::vector<Case> cases = {
        { "the Documents folder itself", [&] { row (*panel, "Zorvan").apply (false, documents); },
          "Unable to set library to: " + quoted (documents) + ". Not a suitable location for content." },
        { "a folder inside the Desktop", [&] { row (*panel, "Zorvan").apply (false, desktop.getChildFile ("Sounds")); },
          "Unable to set library to: " + quoted (desktop.getChildFile ("Sounds")) + ". Not a suitable location for content." },
        { "the home folder", [&] { row (*panel, "Zorvan").apply (false, sandbox.home()); },
          "Unable to set library to: " + quoted (sandbox.home()) + ". Not a suitable location for content." },
        { "the current folder", [&] { row (*panel, "Zorvan").apply (true, zorvan); }, "Content folder is already in this location." },
        { "inside the current folder", [&] { row (*panel, "Zorvan").apply (true, zorvan.getChildFile ("Zorvan 2")); },
          "Destination folder can not be inside source folder." },
        { "VST2 plug-ins into a library", [&] { paths->vst2FolderChosen (zorvan.getChildFile ("VST")); },
          "VST2 plugins can not be installed into the library folder" },
        { "a user folder that cannot be made", [&] { paths->userFolderChosen (zorvan.getChildFile ("file.txt").getChildFile ("x")); },
          "Can not create folder " + zorvan.getChildFile ("file.txt/x/Solvi User Content").getFullPathName() + "." },
    };
    ASSERT_TRUE (zorvan.getChildFile ("file.txt").replaceWithText ("in the way"));

    const auto before = settings.getFile().loadFileAsString();
    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ (takeError(), c.error) << c.what;
        EXPECT_EQ (library ("Zorvan"), zorvan) << c.what;
    }
    EXPECT_EQ (settings.getFile().loadFileAsString(), before) << "no folder was stored";

    // A folder the user may not write: only meaningful where permissions hold.
    if (! runningAsRoot())
    {
        const auto locked = sandbox.home().getChildFile ("Locked/Zorvan library");
        ASSERT_TRUE (locked.createDirectory() && locked.setReadOnly (true));
        row (*panel, "Zorvan").apply (false, locked);
        EXPECT_EQ (takeError(), "Unable to set library to: " + quoted (locked) + ". Unable to write to folder.");
        locked.setReadOnly (false);
    }

    // A subfolder of Documents is fine: the family is pointed there, the row shows it.
    const auto inDocuments = documents.getChildFile ("Zorvan library");
    row (*panel, "Zorvan").applyToCreatedFolder (false, inDocuments);
    EXPECT_EQ (takeError(), "");
    EXPECT_EQ (library ("Zorvan"), inDocuments);
    EXPECT_EQ (row (*panel, "Zorvan").getShownPath(), inDocuments.getFullPathName());
}

TEST_F (SettingsPagesTest, AFolderMadeOnlyToBeJudgedGoesWhenRefused)
{
    auto panel = familiesPanel();
    const auto desktopFolder = Paths::desktop().getChildFile ("New");
    ASSERT_TRUE (Paths::desktop().createDirectory());

    row (*panel, "Zorvan").applyToCreatedFolder (false, desktopFolder.getChildFile ("Zorvan library"));
    EXPECT_TRUE (takeError().contains ("Not a suitable location"));
    EXPECT_FALSE (desktopFolder.getChildFile ("Zorvan library").exists());

    // The current library is refused as a target, and stays.
    row (*panel, "Zorvan").applyToCreatedFolder (true, library ("Zorvan"));
    EXPECT_EQ (takeError(), "Content folder is already in this location.");
    EXPECT_TRUE (library ("Zorvan").isDirectory());
}

TEST_F (SettingsPagesTest, FamiliesShareTheBarOfTheirDrive)
{
    const auto otherDrive = juce::File ("/dev/shm").getNonexistentChildFile ("solvi-settings", "", false);
    if (! otherDrive.createDirectory() || deviceOf (otherDrive) == deviceOf (sandbox.home()))
        SOLVI_SKIP_WITHOUT ("a writable /dev/shm", "no second file system to put a library on (/dev/shm)");
    const juce::ScopeGuard cleanUp { [otherDrive] { otherDrive.deleteRecursively(); } };

    auto panel = familiesPanel();
    ASSERT_EQ (panel->getDriveBars().size(), 1);
    EXPECT_EQ (panel->getDriveBars()[0]->getFamilies(), juce::StringArray ({ "Tramor", "Zorvan" }));

    // Installed content counts in the bar and its tooltip, updated by the product's events.
    auto& zorvanProduct = manager.getProduct (100);
    zorvanProduct.progress = 1.0;
    manager.getEvents().productProgressChanged (100);
    ASSERT_TRUE (pumpMessagesUntil ([&panel] { return panel->getDriveBars()[0]->getDiskSpace().getFamilyBytes().at ("Zorvan") == 1000000; }, 2000));
    // The page is rebuilt whenever folders change (the set-up may still be making them), so the
    // bar is looked up afresh each time; asking for its tooltip starts its measurement.
    const auto diskSpace = [&panel]() -> GUI_DiskSpace& { return panel->getDriveBars()[0]->getDiskSpace(); };
    EXPECT_TRUE (diskSpace().getTooltip().endsWith ("Drive: " + juce::String::fromUTF8 ("\xe2\x80\xa6"))) << "measured on a thread of its own";
    ASSERT_TRUE (pumpMessagesUntil ([&diskSpace]
    {
        diskSpace().getTooltip();
        return diskSpace().getMeasurement() == GUI_DiskSpace::Measurement::measured;
    }, 5000));
    const auto tooltip = panel->getDriveBars()[0]->getDiskSpace().getTooltip();
    EXPECT_TRUE (tooltip.startsWith ("Tramor: 0\nZorvan: 1 MB\nOther Files: ")) << tooltip;
    EXPECT_TRUE (tooltip.contains ("\nFree Space: ")) << tooltip;

    // A family whose library lies on another file system gets a bar of its own.
    manager.setLibraryFolder ("Tramor", otherDrive.getChildFile ("Tramor library").getFullPathName(), true);
    ASSERT_EQ (panel->getDriveBars().size(), 2);
    EXPECT_EQ (panel->getDriveBars()[0]->getFamilies(), juce::StringArray ("Tramor"));
    EXPECT_EQ (panel->getDriveBars()[1]->getFamilies(), juce::StringArray ("Zorvan"));
    EXPECT_EQ (panel->getHeight(), 50 * 2 + 55 * 2 + 99);
    EXPECT_EQ (panel->getDriveBars()[0]->getDiskSpace().getFolder(), otherDrive.getChildFile ("Tramor library"));
    writePicture (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), "settings-two-drives");
}

// A library on a drive that stopped answering (a stale network mount): the page is built
// without waiting on it, its row and bar say "not responding", and the drive picker lists
// the drive but never offers it as a target.
TEST_F (SettingsPagesTest, ADriveThatStopsAnsweringIsShownAsNotRespondingAndNeverOffered)
{
    HangingMount mount;
    if (mount.unavailableReason().isNotEmpty())
        SOLVI_SKIP_WITHOUT ("FUSE", "the hanging mount is not tested: " << mount.unavailableReason());

    // Pointed at the drive as a stored setting is read at start, so that the page is the
    // first to meet it.
    const auto onMount = mount.folder().getChildFile ("Tramor library");
    JsonFile familySettings (Solvi::Paths::familySettingsFile ("Tramor"));
    familySettings.set ("/library_folder", onMount.getFullPathName());
    ASSERT_TRUE (familySettings.save());
    manager.jobHost().getContentFolders().setPathVariable ("Tramor", onMount.getFullPathName());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto panel = familiesPanel();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, Solvi::probeTimeoutMs / 2.0) << "the page waited on the drive";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return row (*panel, "Tramor").getShownPath().startsWith ("Drive not responding: "); }, 10000))
        << row (*panel, "Tramor").getShownPath();

    GUI_DiskSpace* tramorBar = nullptr;
    for (auto* bar : panel->getDriveBars())
        if (bar->getFamilies().contains ("Tramor"))
            tramorBar = &bar->getDiskSpace();
    ASSERT_NE (tramorBar, nullptr);
    tramorBar->getTooltip();
    ASSERT_TRUE (pumpMessagesUntil ([tramorBar] { return tramorBar->getMeasurement() != GUI_DiskSpace::Measurement::pending; }, 10000));
    EXPECT_EQ (tramorBar->getMeasurement(), GUI_DiskSpace::Measurement::notResponding);
    EXPECT_TRUE (tramorBar->getTooltip().endsWith ("Drive: not responding"));
    writePicture (panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), "settings-drive-not-responding");

    row (*panel, "Zorvan").changeFamilyPathSimple();
    auto* picker = findChild<Solvi::ModalDialog> (owner, [] (Solvi::ModalDialog& d) { return d.getTitle() == "Move Content"; });
    ASSERT_NE (picker, nullptr);
    auto* drives = picker->findComboBox ("drives");
    ASSERT_NE (drives, nullptr);
    const auto shown = mount.folder().getFullPathName();
    int index = -1;
    for (int i = 0; i < drives->getNumItems(); ++i)
        if (drives->getItemText (i).contains ("(" + shown + ")"))
            index = i;
    ASSERT_GE (index, 0) << "the drive is listed";
    EXPECT_TRUE (drives->getItemText (index).endsWith (") - not responding")) << drives->getItemText (index);
    EXPECT_FALSE (drives->isItemEnabled (drives->getItemId (index))) << "and cannot be chosen";
    EXPECT_NE (drives->getSelectedItemIndex(), index);
    picker->pressButton (0);

    EXPECT_FALSE (mount.hungTooLong());
}

TEST_F (SettingsPagesTest, TheSwitchesStartOnAndKeepTheirStateAcrossARestart)
{
    ASSERT_FALSE (settings.getFile().existsAsFile() && settings.getFile().loadFileAsString().contains ("autoupdate"));
    {
        GUI_SettingsOptions options (settings, manager);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (options.getSwitch (i).getToggleState()) << i;

        for (int i = 0; i < 3; ++i)
            options.getSwitch (i).triggerClick();
        pumpMessagesFor (50);
        EXPECT_FALSE (manager.isShowingNotifications());
        EXPECT_FALSE (manager.isAutoUpdate());
        options.getSwitch (1).triggerClick();
        pumpMessagesFor (50);
        EXPECT_TRUE (manager.isShowingNotifications());
    }

    // As the next start reads them.
    JsonFile reread (settings.getFile());
    GUI_SettingsOptions options (reread, manager);
    EXPECT_FALSE (options.getSwitch (0).getToggleState());
    EXPECT_TRUE (options.getSwitch (1).getToggleState());
    EXPECT_FALSE (options.getSwitch (2).getToggleState());
    EXPECT_FALSE (reread.get ("/confirmDestructive", true));
}

TEST_F (SettingsPagesTest, TheDownloadLimitHoldsAtOnceAndIsKept)
{
    {
        GUI_SettingsOptions options (settings, manager);
        auto& box = options.getLimitBox();
        EXPECT_EQ (box.getText(), "No limit");
        EXPECT_EQ (manager.getDownloadLimit(), 0);

        box.setText ("20 MB/s", juce::sendNotificationSync);
        EXPECT_EQ (manager.getDownloadLimit(), 20000000) << "the transfers slow down at once";
    }

    // As the next start reads it; a limit written by hand is offered among the others.
    JsonFile reread (settings.getFile());
    EXPECT_EQ (reread.get ("/download_limit", (juce::int64) 0), 20000000);
    EXPECT_EQ (GUI_SettingsOptions (reread, manager).getLimitBox().getText(), "20 MB/s");

    reread.set ("/download_limit", (juce::int64) 3500000);
    GUI_SettingsOptions options (reread, manager);
    EXPECT_EQ (options.getLimitBox().getText(), "3.5 MB/s");
    options.getLimitBox().setText ("No limit", juce::sendNotificationSync);
    EXPECT_EQ (manager.getDownloadLimit(), 0);
    EXPECT_EQ (reread.get ("/download_limit", (juce::int64) -1), 0);
}

TEST_F (SettingsPagesTest, TheScaleHoldsAtOnceIsKeptAndGivesWayToTheVariable)
{
    // Under the test's Xvfb no settings manager runs: the desktop's scale is 100 %.
    {
        GUI_SettingsOptions options (settings, manager);
        auto& box = options.getScaleBox();
        EXPECT_EQ (box.getText(), "Automatic (100 %)");
        EXPECT_EQ (box.getNumItems(), 8) << "automatic, 100 % to 300 %";

        box.setText ("150 %", juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (Solvi::InterfaceScale::current(), 1.5) << "every window at once";
    }

    JsonFile reread (settings.getFile());
    EXPECT_EQ (reread.get ("/scale", 0), 150);
    {
        GUI_SettingsOptions options (reread, manager);
        EXPECT_EQ (options.getScaleBox().getText(), "150 %");
        options.getScaleBox().setText ("Automatic (100 %)", juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ (Solvi::InterfaceScale::current(), 1.0);
        EXPECT_EQ (reread.get ("/scale", -1), 0);
    }

    // The variable wins over the choice, and the page says so instead of offering one.
    setenv (Solvi::DesktopScale::overrideVariable, "125%", 1);
    reread.set ("/scale", 200);
    GUI_SettingsOptions options (reread, manager);
    unsetenv (Solvi::DesktopScale::overrideVariable);
    EXPECT_FALSE (options.getScaleBox().isEnabled());
    EXPECT_EQ (options.getScaleBox().getText(), "125 %");
    EXPECT_TRUE (findChild<juce::Label> (options, [] (juce::Label& l) { return l.getText() == "Scale (set by SOLVI_DEPOT_SCALE)"; }) != nullptr);
}

TEST_F (SettingsPagesTest, TheProxyChoiceHoldsAtOnceKeepsItsPasswordOwnerOnlyAndRefusesNoAddress)
{
    const auto passwordFile = StoredProxy::passwordFile();
    {
        GUI_SettingsOptions options (settings, manager);
        auto& proxy = options.getProxyChoice();
        EXPECT_EQ (proxy.getModeBox().getText(), "System");
        EXPECT_FALSE (proxy.getAddressField().isEnabled()) << "only a manual proxy has an address";

        proxy.getModeBox().setText ("Manual", juce::sendNotificationSync);
        ASSERT_TRUE (proxy.getAddressField().isEnabled());
        EXPECT_EQ (Solvi::getProxyChoice().mode, Solvi::ProxyChoice::Mode::system) << "no address yet: nothing taken";

        proxy.getAddressField().setText ("not an address", false);
        proxy.getAddressField().onReturnKey();
        EXPECT_EQ (Solvi::getProxyChoice().mode, Solvi::ProxyChoice::Mode::system);

        proxy.getAddressField().setText ("http://127.0.0.1:3128", false);
        proxy.getUserField().setText ("carol", false);
        proxy.getUserField().onFocusLost();
        ASSERT_TRUE (proxy.getPasswordField().isEnabled());
        proxy.getPasswordField().setText ("hunter-2-password", false);
        proxy.getPasswordField().onReturnKey();
        EXPECT_EQ (Solvi::getProxyChoice(), (Solvi::ProxyChoice { Solvi::ProxyChoice::Mode::manual, "http://127.0.0.1:3128", "carol", "hunter-2-password" }))
            << "the next transfer uses it";

        owner.addAndMakeVisible (options);
        options.setSize (650, GUI_SettingsOptions::panelHeight);
        // Over the page's colour, as the settings page shows the panel.
        juce::Image picture (juce::Image::ARGB, options.getWidth(), options.getHeight(), true);
        juce::Graphics g (picture);
        g.fillAll (Palette::content);
        g.drawImageAt (options.createComponentSnapshot (options.getLocalBounds(), true, 1.0f), 0, 0);
        writePicture (picture, "settings-proxy");
    }

    // The password alone in its owner-only file; the settings and the log never hold it.
    ASSERT_TRUE (passwordFile.existsAsFile());
    struct stat info {};
    ASSERT_EQ (stat (passwordFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_FALSE (settings.getFile().loadFileAsString().contains ("hunter-2-password"));
    EXPECT_FALSE (Solvi::describeProxy().contains ("hunter-2-password")) << Solvi::describeProxy();

    // As the next start reads it.
    JsonFile reread (settings.getFile());
    GUI_SettingsOptions options (reread, manager);
    auto& proxy = options.getProxyChoice();
    EXPECT_EQ (proxy.getModeBox().getText(), "Manual");
    EXPECT_EQ (proxy.getUserField().getText(), "carol");
    EXPECT_EQ (proxy.getPasswordField().getText(), "hunter-2-password");
    proxy.getModeBox().setText ("None", juce::sendNotificationSync);
    EXPECT_EQ (Solvi::getProxyChoice().mode, Solvi::ProxyChoice::Mode::none);
    EXPECT_EQ (StoredProxy::load (reread).mode, Solvi::ProxyChoice::Mode::none);
    Solvi::setProxyChoice ({});
}

TEST_F (SettingsPagesTest, ThePageSaysWhetherContentIsSigned)
{
    const auto keyFile = settings.getFile().getSiblingFile ("publisher-key.pem");
    const auto key = Solvi::Signing::SigningKey::loadOrCreate (keyFile.getFullPathName().toStdString());
    ASSERT_TRUE (key.has_value());
    const auto folder = settings.getFile().getSiblingFile ("keys");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("publisher.pem").replaceWithText (key->publicPem()));

    const struct
    {
        const char* name;
        juce::String revoked, text;
    } cases[] = {
        { "a key pinned", "", "Content is signed: publisher key " + juce::String (key->id()) + " pinned" },
        { "the only key revoked", key->id(), "Content is not signed: no publisher key is pinned" },
    };
    setenv ("SOLVI_DEPOT_SIGNING_KEYS", folder.getFullPathName().toRawUTF8(), 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (folder.getChildFile ("revoked").replaceWithText (c.revoked));
        EXPECT_EQ (GUI_SettingsOptions (settings, manager).getSigningLabel().getText(), c.text);
    }

    setenv ("SOLVI_DEPOT_SIGNING_KEYS", "", 1);
    EXPECT_EQ (GUI_SettingsOptions (settings, manager).getSigningLabel().getText(), "Content is not signed: no publisher key is pinned");
    unsetenv ("SOLVI_DEPOT_SIGNING_KEYS");
}

TEST_F (SettingsPagesTest, TheDrivePickerStopsQueuedDownloadsFirstAndOffersEveryDrive)
{
    auto panel = familiesPanel();
    const auto partial = library ("Zorvan").getChildFile ("Samples/partial.wav");
    ASSERT_TRUE (partial.create());

    // A server that takes the connection and never answers: however soon the pool starts
    // a download, it is still waiting for its file list when the picker stops it (a closed
    // port let the first one fail on its own before that).
    juce::StreamingSocket silent;
    ASSERT_TRUE (silent.createListener (0, "127.0.0.1"));
    setenv ("SOLVI_DEPOT_SERVER", ("https://127.0.0.1:" + std::to_string (silent.getBoundPort())).c_str(), 1);

    manager.download (101, false);
    manager.download (102, false);
    ASSERT_GT (manager.getQueueSize(), 0);

    row (*panel, "Zorvan").changeFamilyPathSimple();

    // While the picker asks, nothing is queued for the old folder any more; files stay.
    auto* picker = findChild<Solvi::ModalDialog> (owner, [] (Solvi::ModalDialog& d) { return d.getTitle() == "Move Content"; });
    ASSERT_NE (picker, nullptr);
    EXPECT_EQ (manager.getFailureReason (101), "cancelled");
    EXPECT_EQ (manager.getFailureReason (102), "cancelled");
    EXPECT_TRUE (partial.existsAsFile());

    EXPECT_EQ (picker->getText(), "Select new drive for content:");
    EXPECT_EQ (picker->getLabels(), juce::StringArray ({ "Cancel", "Move" }));
    auto* drives = picker->findComboBox ("drives");
    ASSERT_NE (drives, nullptr);
    const auto offered = Solvi::getDrives();
    ASSERT_EQ (drives->getNumItems(), offered.size());
    EXPECT_TRUE (drives->getItemText (0).startsWith (offered[0].second + " (" + sandbox.home().getFullPathName() + ") - "));
    EXPECT_TRUE (drives->getItemText (0).endsWith (" free"));
    EXPECT_EQ (drives->getSelectedItemIndex(), 0) << "the library's own drive";

    picker->pressButton (0);
    EXPECT_EQ (library ("Zorvan"), sandbox.home().getChildFile ("Libraries/Zorvan"));
}

TEST_F (SettingsPagesTest, WithOneDriveMoveSaysThereIsNoOther)
{
    if (Solvi::getDriveCount() > 1)
        SOLVI_SKIP_WITHOUT ("a machine with one drive", "this machine has more than one drive");

    auto panel = familiesPanel();
    row (*panel, "Zorvan").move ({});
    EXPECT_EQ (takeError(), GUI_SettingsFamilies::noOtherDrives);
}

TEST_F (SettingsPagesTest, LeavingThePageAsksForAValidLibraryFolderFirst)
{
    settings.set ("/eula_version", Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));
    // An automatic update makes the library folders it needs, the missing one too, which
    // would let the page go behind the test's back.
    settings.set ("/autoupdate", false);
    auto main = std::make_unique<MainComponent> (settings);
    auto& mainManager = main->getProductManager();
    const nlohmann::json catalog = { { "families", { "zorvan" } },
                                     { "familyNames", { { "zorvan", "Zorvan" } } },
                                     { "categories", { { "zorvan", { "main" } } } },
                                     { "data", { { "zorvan", { { "main", { catalogEntry (100, "zorvan", "main", "Zorvan") } } } } } } };
    mainManager.processOwnedProducts (catalog.dump());
    // The sidebar shows the first family once it has its buttons; that choice comes first.
    ASSERT_TRUE (pumpMessagesUntil ([&main] { return main->getCurrentPage() == 0; }, 2000));
    main->showPage (-2);

    const auto gone = sandbox.home().getChildFile ("Gone/Zorvan library");
    mainManager.setLibraryFolder ("Zorvan", gone.getFullPathName(), false);
    main->showPage (0);
    ASSERT_TRUE (pumpMessagesUntil ([&main] { return main->getDialog().isShown() && main->getDialog().getTitle() == "Error"; }, 2000));
    EXPECT_EQ (main->getDialog().getText(), "Please set a valid library folder for Zorvan");
    EXPECT_EQ (main->getCurrentPage(), -2) << "the settings page stays";
    main->getDialog().hide();

    ASSERT_TRUE (gone.createDirectory());
    main->showPage (0);
    EXPECT_EQ (main->getCurrentPage(), 0);
    mainManager.stopAll();
}
} // namespace
