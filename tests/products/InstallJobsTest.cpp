// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "platform/FileVersion.h"
#include "products/PluginLocations.h"
#include "products/ProductFixture.h"
#include "support/Skips.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

// Covers what happens around a download: running the installer that came with it, reporting one
// that fails, uninstalling, and turning away wrong checksums and family names that climb out of a
// folder. The tests drive the product manager, pump messages until an action text or state
// arrives, and then compare states, errors, log lines and files on disk. Two of them make the
// server answer the file list request with a list built in the test, which lets them choose the
// installer's bytes and checksum. Products fetched by reference are the manager's own, so writing
// to their fields sets up a state directly.
TEST (InstallerCommandLine, DirectoryArgumentAndDisplayName)
{
    using Args = juce::StringArray;
    // The folder argument is given for 1000 and left out for 35000.
    EXPECT_EQ (ProductManager::installerArguments (35000, "/p"), (Args { "/verysilent", "/sp-" }));
    // The quotes are part of the argument, so a path with a space stays in one piece.
    EXPECT_EQ (ProductManager::installerArguments (1000, "/home/a b/.vst"), (Args { "/verysilent", "/sp-", "/DIR=\"/home/a b/.vst\"" }));
    // An empty folder does not drop the argument; it leaves a pair of empty quotes.
    EXPECT_EQ (ProductManager::installerArguments (1000, ""), (Args { "/verysilent", "/sp-", "/DIR=\"\"" }));

    product::Instance product;
    product.name = "Zorvan4";
    product.version = "4.5.12";
    // The digit that ends the name is dropped before the version is added, so the 4 does not
    // appear twice.
    EXPECT_EQ (ProductManager::displayName (product), "Zorvan 4.5.12");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class InstallJobsTest : public test::ProductTest
{
};

TEST_F (InstallJobsTest, MainProductRunsItsInstallerIntoTheVst2Folder)
{
    // The space in the name tries out the quoting of the folder argument in a real run.
    const auto vst2 = sandbox->root().getChildFile ("my plugins");
    manager->setVst2Folder (vst2.getFullPathName(), false);
    loadFileLists ({ 1000 });
    EXPECT_EQ (manager->getProduct (1000).installState, ProductManager::notInstalled);

    downloadAndWait (1000, { 1000 });
    // downloadAndWait returns at the download's end, and the installer reports its own end
    // separately.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("install:finished"); }, 30000));
    waitIdle (1000);
    // The result is not tested here: after a timeout the check of the state below fails instead.
    pumpMessagesUntil ([this] { return manager->getProduct (1000).installState == ProductManager::installed; }, 10000);

    const auto& product = manager->getProduct (1000);
    EXPECT_TRUE (events.has ("install:start:" + ProductManager::displayName (product)));
    EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");
    EXPECT_EQ (product.installState, ProductManager::installed);

    const auto plugin = vst2.getChildFile ("zorvan.so");
    ASSERT_TRUE (plugin.existsAsFile());
    EXPECT_EQ (getFileVersion (plugin.getFullPathName()), product.version);

    // Opened after the install, so it reads what was written to disk. A missing key gives the
    // empty default, which fails the comparison.
    JsonFile familySettings (Paths::familySettingsFile ("Zorvan"));
    EXPECT_EQ (familySettings.get ("/vst2path", juce::String()), vst2.getFullPathName());
    EXPECT_EQ (familySettings.get ("/version", juce::String()), product.version);

    // The installer is written executable: it is among the files, and may be run.
    const auto installer = std::find_if (product.files.begin(), product.files.end(),
                                         [] (const auto& entry) { return ProductManager::isInstaller (entry.path); });
    ASSERT_NE (installer, product.files.end()) << "the plug-in comes with an installer";
    // access returns 0 when this process may execute the file. Even root needs at least one
    // execute bit for that.
    EXPECT_EQ (::access (manager->resolveServerPath (installer->path).getFullPathName().toRawUTF8(), X_OK), 0) << installer->path;

    // Uninstalling removes the plug-in too.
    events.clear();
    ASSERT_TRUE (manager->deleteProduct (1000));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1000"); }, 20000));
    // The plug-in lies in the folder chosen above, outside the library folder, so the uninstall
    // has to reach there as well.
    EXPECT_FALSE (plugin.exists());
    EXPECT_EQ (manager->getProduct (1000).installState, ProductManager::notInstalled);
}

TEST_F (InstallJobsTest, AnInstallerThatFailsIsReportedAndTheProductVerifiedDeeply)
{
    loadFileLists ({ 1000 });
    const auto& files = manager->getProduct (1000).files;
    const auto found = std::find_if (files.begin(), files.end(), [] (const auto& f) { return f.path.endsWith ("/Manual.pdf"); });
    ASSERT_NE (found, files.end());
    // A copy, because the download below replaces the product's file list and would leave the
    // iterator dangling.
    const auto manual = *found;

    // A file list whose installer is a document: it cannot run.
    const auto url = server->contentUrl() + "/content/1000/zorvan/Zorvan/Manual.pdf";
    // Size and checksum are the document's true ones, so the download passes its checks and the
    // failure comes only when the file is run. The address is looked up by the checksum written as
    // a decimal string.
    const nlohmann::json list = { { "files", { { { "NAME", "$app$/Installers/Broken Setup.exe" }, { "SIZE", manual.size }, { "CRC32C", manual.checksum } } } },
                                  { "total_length", manual.size },
                                  { "urls", { { std::to_string (manual.checksum), url } } } };
    // The download asks for its file list at this path and gets the list above in place of the
    // catalog's.
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1000/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    // Marks the end of the log, so that only lines written from here on are counted.
    const auto mark = logSize();
    downloadAndWait (1000, { 1000 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.errors.isEmpty(); }, 30000));

    const auto name = ProductManager::displayName (manager->getProduct (1000));
    // Compares the whole array, so a second error report would fail as well.
    EXPECT_EQ (events.errors, juce::StringArray (name + " failed to install."));
    EXPECT_EQ (countLogLines (mark, manager->getProduct (1000).name + ": not installed: the installer ended with code"), 1);
    EXPECT_LT (events.messages.indexOf ("install:start:" + name), events.messages.indexOf ("install:finished"));
    // Shows where the $app$ prefix of the listed name leads.
    EXPECT_TRUE (Paths::commonAppData().getChildFile ("Installers/Broken Setup.exe").existsAsFile());
    waitIdle (1000);
    // The listed file is present with the right bytes, yet that must not make the product count as
    // installed.
    EXPECT_NE (manager->getProduct (1000).installState, ProductManager::installed);
}

TEST_F (InstallJobsTest, UninstallingAProductWhoseFilesAreGoneSucceeds)
{
    loadFileLists ({ 1002 });
    auto& product = manager->getProduct (1002);
    // Set by hand: nothing was downloaded, and deleteProduct needs a state that allows an
    // uninstall.
    product.installState = ProductManager::outdated;
    EXPECT_TRUE (manager->canUninstall (1002));

    ASSERT_TRUE (manager->deleteProduct (1002));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1002"); }, 20000));
    EXPECT_EQ (product.installState, ProductManager::notInstalled);
    EXPECT_TRUE (events.errors.isEmpty());

    product.jobState = ProductManager::downloading;
    EXPECT_FALSE (manager->deleteProduct (1002)) << "not while a job works on it";
    // Back to idle, so that the next refusal can come only from the install state.
    product.jobState = ProductManager::idle;
    product.installState = ProductManager::unknown;
    EXPECT_FALSE (manager->deleteProduct (1002)) << "nothing known to uninstall";
}

TEST_F (InstallJobsTest, AFileThatCannotBeDeletedLeavesTheProductOutdatedAndSaysSo)
{
    if (test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root deletes files in any folder");

    loadFileLists ({ 1002 });
    downloadAndWait (1002, { 1002 });
    auto& product = manager->getProduct (1002);
    ASSERT_EQ (product.installState, ProductManager::installed);

    // One folder of the product may not be changed: its files stay, the others go.
    const auto stuck = manager->resolveServerPath (product.files.front().path);
    const auto folder = stuck.getParentDirectory();
    // Deleting a file takes write permission on its folder, not on the file. Mode 0555 removes
    // that and still lets the folder be listed and its files be read.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    // Runs on every way out, a failed ASSERT included, so the sandbox can be cleaned up
    // afterwards. The folder is captured by value.
    const juce::ScopeGuard restore { [folder] { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); } };

    events.clear();
    ASSERT_TRUE (manager->deleteProduct (1002));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1002"); }, 20000));
    // One message for the product, however many of its files had to stay.
    EXPECT_EQ (events.errors, juce::StringArray ("Unable to delete all files in " + product.name.quoted()));
    EXPECT_EQ (product.installState, ProductManager::outdated) << "it is still partly there";
    int gone = 0;
    for (const auto& entry : product.files)
    {
        const auto file = manager->resolveServerPath (entry.path);
        if (file.getParentDirectory() == folder)
            EXPECT_TRUE (file.existsAsFile()) << entry.path;
        else
            gone += file.exists() ? 0 : 1;
    }
    // With five files, two of them directly in the locked folder, gone must be 3. Files in a
    // subfolder count as removable, since their own folder is still writable.
    EXPECT_EQ (gone, (int) std::count_if (product.files.begin(), product.files.end(), [&] (const auto& entry)
                                          { return manager->resolveServerPath (entry.path).getParentDirectory() != folder; }))
        << "the files that could go went";
}

TEST_F (InstallJobsTest, AnInstallerWhoseBytesDoNotMatchItsChecksumIsNeitherWrittenNorRun)
{
    // An installer that leaves a marker when it runs, served beside the catalog's files.
    const auto marker = sandbox->root().getChildFile ("installer ran");
    const auto served = server->contentRoot().getChildFile ("downloads/marker-setup.exe");
    // The last arguments matter: JUCE would otherwise end lines with a carriage return, which
    // becomes part of the interpreter's name in the first line, and the script would not start.
    ASSERT_TRUE (served.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n"));
    juce::MemoryBlock bytes;
    served.loadFileAsData (bytes);
    const auto crc = Crc32c::of (bytes.getData(), bytes.getSize());
    const auto target = Paths::commonAppData().getChildFile ("Installers/Marker Setup.exe");

    // A good installer of an earlier version, already in place, must stay as it is.
    const auto olderMarker = sandbox->root().getChildFile ("older installer ran");
    // Leaves a marker of its own, so a run of this script can be told from a run of the served
    // one.
    const juce::String older ("#!/bin/sh\ntouch '" + olderMarker.getFullPathName() + "'\n");

    struct Case
    {
        const char* what;
        // What the file list claims. crc ^ 1u flips the lowest bit, so it differs from the true
        // checksum for whatever value that has.
        std::uint32_t listedCrc;
        bool olderInPlace;
    };
    // The matching case has to come last: the marker is not deleted between cases, so once the
    // installer has run, a later case expecting no marker would fail. It also proves that the
    // marker does appear when the script runs.
    for (const auto& [what, listedCrc, olderInPlace] : { Case { "checksum differs", crc ^ 1u, false },
                                                         Case { "checksum differs, an older one in place", crc ^ 1u, true },
                                                         Case { "checksum matches", crc, false } })
    {
        const auto matches = listedCrc == crc;
        SCOPED_TRACE (what);
        target.deleteFile();
        if (olderInPlace)
        {
            // create also makes the missing parent folders, which the first download may not have
            // done.
            ASSERT_TRUE (target.create() && target.replaceWithText (older, false, false, "\n"));
        }
        // Removes the list served for the previous case before this case's list is added.
        ASSERT_TRUE (server->clearFaults());
        events.clear();
        manager->getProduct (1000).installState = ProductManager::notInstalled;

        // The size is true, so the checksum alone decides. The address is stored under the listed
        // checksum, so it is found even when that one is wrong.
        const nlohmann::json list = { { "files", { { { "NAME", "$app$/Installers/Marker Setup.exe" }, { "SIZE", bytes.getSize() },
                                                     { "CRC32C", listedCrc } } } },
                                      { "total_length", bytes.getSize() },
                                      { "urls", { { std::to_string (listedCrc), server->contentUrl() + "/downloads/marker-setup.exe" } } } };
        ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1000/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

        // Returns for a cancelled download as well as a finished one, so the refused cases do not
        // run into the timeout.
        downloadAndWait (1000, { 1000 });
        // Only when no job is left does a missing marker prove that no installer ran.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->hasNoJobs(); }, 30000)) << "every job has ended, an installer's too";

        EXPECT_EQ (target.existsAsFile(), matches || olderInPlace);
        if (olderInPlace)
        {
            EXPECT_EQ (target.loadFileAsString(), older) << "the bad bytes did not replace the good older installer";
        }
        EXPECT_EQ (marker.existsAsFile(), matches);
        EXPECT_FALSE (olderMarker.existsAsFile()) << "nor was the older one run in its place";
        EXPECT_EQ (events.countStartingWith ("install:start:"), matches ? 1 : 0);
    }
    // The server's content folder is not in the sandbox, so the script has to be removed by hand.
    served.deleteFile();
}

TEST_F (InstallJobsTest, AHostileFamilyNameDeletesNothingOutsideThePluginFolders)
{
    // Deep enough that the climb stays in the sandbox: three steps up from a/b/c/.vst end in a, so
    // the victim is a/elsewhere/lib.so.
    const auto vst2 = sandbox->root().getChildFile ("a/b/c/.vst");
    manager->setVst2Folder (vst2.getFullPathName(), false);
    const juce::String climbing ("../../../elsewhere/lib");

    // Where that name's plug-in would land if it were joined to a plug-in folder.
    const auto victim = vst2.getChildFile (climbing + ".so");
    ASSERT_TRUE (victim.isAChildOf (sandbox->root()) && ! victim.isAChildOf (vst2));
    ASSERT_TRUE (victim.create() && victim.replaceWithText ("not a plug-in of ours"));

    const auto entry = [] (int id, const juce::String& family)
    {
        return nlohmann::json { { "PRODUCT_ID", std::to_string (id) }, { "FAMILY", family.toStdString() }, { "CATEGORY", "main" },
                                { "DISPLAY_NAME", "Hostile" }, { "LAST_MODIFICATION", "x" } };
    };
    // Brings in the bad name in two places: 9100 and 9101 sit under a bad family key, while 9102
    // sits under a good key and has the climbing name in its own FAMILY field.
    const nlohmann::json catalog = {
        { "families", { climbing.toStdString(), "~", "zorvan" } },
        { "familyNames", { { "zorvan", "Zorvan" } } },
        { "categories", { { climbing.toStdString(), { "main" } }, { "~", { "main" } }, { "zorvan", { "main" } } } },
        { "data", { { climbing.toStdString(), { { "main", { entry (9100, climbing) } } } },
                    { "~", { { "main", { entry (9101, "~") } } } },
                    { "zorvan", { { "main", { entry (9102, climbing) } } } } } }
    };
    // Drops the products loaded at the start, so the families below come from this catalog alone.
    manager->reset();
    manager->processOwnedProducts (catalog.dump());
    // The good family stays, although its one entry is refused.
    EXPECT_EQ (manager->getFamilies(), juce::StringArray ("Zorvan"));

    for (const auto id : { 9100, 9101, 9102 })
    {
        EXPECT_FALSE (manager->hasProduct (id)) << id;

        // Were it taken in, its uninstall would delete its plug-in files.
        if (manager->hasProduct (id))
        {
            auto& product = manager->getProduct (id);
            product.files = { { "$app$/Installers/Hostile Setup.exe" } };
            product.totalSize = 1;
            product.installState = ProductManager::installed;
            events.clear();
            ASSERT_TRUE (manager->deleteProduct (id));
            ASSERT_TRUE (pumpMessagesUntil ([this, id] { return events.has ("flash:delete:" + juce::String (id)); }, 20000));
        }
    }

    // However a product came by the name, no plug-in file it names lies outside its folder.
    product::Instance hostile;
    hostile.family = climbing;
    for (const auto& file : pluginCandidateFiles (hostile, vst2))
        EXPECT_FALSE (file.getFullPathName().contains ("elsewhere")) << file.getFullPathName();

    // A deleted file would load as an empty string, so this catches removal as well as
    // overwriting.
    EXPECT_EQ (victim.loadFileAsString(), "not a plug-in of ours");
}
} // namespace
