// SPDX-License-Identifier: GPL-3.0-or-later
// A library on a drive that is unmounted and mounted again while the product manager runs.
#include "products/FolderChoices.h"
#include "products/ProductFixture.h"
#include "support/Skips.h"

#include <sys/mount.h>

namespace
{
using namespace Solvi;
using namespace Solvi::test;

class LibraryDriveTest : public ProductTest
{
protected:
    void TearDown() override
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
        ProductTest::TearDown();
    }

    /** The drive's own folder shown at the mount point, as a drive is once it is mounted. */
    bool mountDrive()
    {
        mounted = ::mount (drive.getFullPathName().toRawUTF8(), mountPoint.getFullPathName().toRawUTF8(), nullptr, MS_BIND, nullptr) == 0;
        return mounted;
    }

    bool unmountDrive()
    {
        mounted = ::umount2 (mountPoint.getFullPathName().toRawUTF8(), 0) != 0;
        return ! mounted;
    }

    void SetUp() override
    {
        ProductTest::SetUp();
        drive = sandbox->root().getChildFile ("drive");
        // Inside home, where only what the library keeps of its drive tells a folder that
        // is away from one that was removed.
        mountPoint = sandbox->home().getChildFile ("Drives/Samples");
    }

    juce::File drive, mountPoint;
    bool mounted = false;
};

TEST_F (LibraryDriveTest, ALibraryWhoseDriveGoesKeepsItsStatesGetsNothingInItsPlaceAndComesBackWhenItIsMounted)
{
    if (! runningAsRoot())
        SOLVI_SKIP_WITHOUT ("root", "a mount needs root (FullDiskTest and DriveAwayTest need none)");

    ASSERT_TRUE (drive.createDirectory() && mountPoint.createDirectory());
    ASSERT_TRUE (mountDrive());
    const auto library = mountPoint.getChildFile ("Zorvan library");
    manager->setLibraryFolder ("Zorvan", library.getFullPathName(), true);
    ASSERT_NO_FATAL_FAILURE (loadFileLists ({ 1001 }));
    downloadAndWait (1001, { 1001 });
    ASSERT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    EXPECT_EQ (JsonFile (Paths::familySettingsFile ("Zorvan")).get ("/library_drive", ""), mountPoint.getFullPathName());

    // The drive goes; the program hears of it from the mount table.
    const auto lines = logSize();
    ASSERT_TRUE (unmountDrive());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countLogLines (lines, "Drive not connected: the Zorvan library") > 0; }, 10000));
    EXPECT_EQ (manager->getFamiliesOnMissingDrives(), std::make_pair (false, juce::StringArray ("Zorvan")));
    EXPECT_EQ (FolderChoices::libraryFolderProblem ("Zorvan", library.getFullPathName()), "Drive not connected: ");

    // Checks and the making of folders leave it alone, and so does a new start of the manager.
    manager->verifyProduct (1001, false, false);
    manager->createLibraryFolders (true);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    stopManager();
    ASSERT_NO_FATAL_FAILURE (startManager());
    ASSERT_NO_FATAL_FAILURE (waitIdle (1001));
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed) << "not marked uninstalled";
    EXPECT_FALSE (library.exists()) << "nothing made where the drive appears";

    // Meanwhile a file went from the drive: the check when it is back finds that out.
    const auto served = drive.getChildFile ("Zorvan library").findChildFiles (juce::File::findFiles, true, "*.bank");
    ASSERT_FALSE (served.isEmpty());
    ASSERT_TRUE (served.getFirst().deleteFile());
    const auto before = logSize();
    ASSERT_TRUE (mountDrive());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countLogLines (before, "Drive connected again: the Zorvan library") > 0; }, 10000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->getProduct (1001).installState != ProductManager::installed; }, 20000))
        << "checked again once the drive is back";
    EXPECT_TRUE (manager->getFamiliesOnMissingDrives().first);
}
} // namespace
