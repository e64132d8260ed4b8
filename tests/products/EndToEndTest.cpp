// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "products/ProductFixture.h"
#include "support/FileDamage.h"

namespace
{
using namespace Solvi;
using test::pumpMessagesUntil;

// Takes two products, one of which needs the other, through install, restart, damage, repair,
// uninstall and another restart against the test server. Each stage works on the disk contents and
// states the one before it left, so the steps cannot be reordered. Action texts reach the event
// recorder only while messages are pumped; it is cleared before the download, the repair and the
// uninstall so that an older text cannot end a wait early. Files on disk are compared with the
// file list by size, date and a CRC-32C over the whole content.
juce::uint32 crcOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return Crc32c::of (bytes.getData(), bytes.getSize());
}

class EndToEnd : public test::ProductTest
{
protected:
    // A failed ASSERT in here ends only this helper; the calling test goes on with its next step.
    void expectInstalledOnDisk (int id)
    {
        const auto& product = manager->getProduct (id);
        // With an empty list the loop below would pass without looking at a single file.
        ASSERT_FALSE (product.files.empty());
        EXPECT_EQ (product.installState, ProductManager::installed) << id;

        for (const auto& entry : product.files)
        {
            const auto file = manager->resolveServerPath (entry.path);
            ASSERT_TRUE (file.existsAsFile()) << entry.path;
            EXPECT_EQ (file.getSize(), entry.size) << entry.path;
            EXPECT_EQ (crcOf (file), entry.checksum) << entry.path;
            EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), entry.modificationTime) << entry.path;
            EXPECT_TRUE (file.isAChildOf (libraryFolder ("Zorvan"))) << entry.path;
        }
    }

    // Gives the first exact match, or -1 when the text never came.
    int indexOf (const juce::String& message) const { return events.messages.indexOf (message); }
};

TEST_F (EndToEnd, InstallVerifyRepairUninstallAndRestart)
{
    // 1012 needs 1001.
    loadFileLists ({ 1012, 1001 });
    EXPECT_EQ (manager->getProduct (1012).installState, ProductManager::notInstalled);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::notInstalled);

    events.clear();
    manager->download (1012, false);
    EXPECT_EQ (manager->getQueuePosition (1012), 0);
    EXPECT_EQ (manager->getQueuePosition (1001), 1) << "the requirement is queued after the product";
    EXPECT_EQ (manager->getQueueSize(), 2);
    waitForEnds ({ 1012, 1001 });

    for (const auto id : { 1012, 1001 })
    {
        const juce::String n (id);
        const auto queued = indexOf ("flash:queued:" + n), started = indexOf ("flash:download:" + n),
                   finished = indexOf ("flash:finished:" + n);
        // Anchors the chain: with queued at 3 and a missing start at -1, the next comparison
        // fails, so all three texts must be there.
        ASSERT_GE (queued, 0) << id;
        EXPECT_LT (queued, started) << id;
        EXPECT_LT (started, finished) << id;
        EXPECT_TRUE (std::count (events.progressEvents.begin(), events.progressEvents.end(), id) > 0) << id;
        EXPECT_DOUBLE_EQ (manager->getProduct (id).progress, 1.0) << id;
    }
    // waitForEnds also waits for an empty queue, so the last size reported has to be 0.
    EXPECT_EQ (events.queueSizes.back(), 0);
    EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");

    expectInstalledOnDisk (1012);
    expectInstalledOnDisk (1001);
    EXPECT_TRUE (Metadata::fileListCacheFile (1012).existsAsFile());
    // A served list maps checksums to download addresses under this key; the cached copy must not
    // hold them.
    EXPECT_FALSE (Metadata::fileListCacheFile (1012).loadFileAsString().contains ("\"urls\""));

    // A restart restores the states from the last run.
    stopManager();
    ASSERT_TRUE (ProductManager::lastKnownStateFile().existsAsFile());
    startManager();
    EXPECT_EQ (manager->getProduct (1012).installState, ProductManager::installed);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::unknown);
    // The restart made a new manager, and the disk check needs its file entries; loading them also
    // runs a quick check over the restored states.
    loadFileLists ({ 1012, 1001 });
    expectInstalledOnDisk (1001);

    // Same size and date, other bytes: the quick check trusts it, the deep one does not.
    // A copy: the repair download replaces the file list.
    const auto victim = manager->getProduct (1001).files.front();
    const auto file = manager->resolveServerPath (victim.path);
    ASSERT_TRUE (test::damageKeepingSizeAndDate (file));

    // Waits for the check's own report, so an unchanged state is its verdict and not a sign that
    // it has yet to run.
    verifyAndWait (1001, false);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);

    events.clear();
    manager->verifyProduct (1001, true, true);
    EXPECT_TRUE (manager->isVerifying (1001));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001"); }, 60000))
        << "the deep check finds the damage and the repair downloads it again";
    // The finish text alone does not show that the job state is idle and the state update has come
    // through.
    waitIdle (1001);
    expectInstalledOnDisk (1001);

    // Uninstall: files and emptied folders go, a user's own file and its folder stay.
    const auto userFile = manager->resolveServerPath (victim.path).getSiblingFile ("My Preset.zpreset");
    ASSERT_TRUE (userFile.replaceWithText ("mine"));
    // Looked up before the uninstall, to test later that the emptied folder went too.
    const auto extraFolder = manager->resolveServerPath (manager->getProduct (1012).files.front().path).getParentDirectory();

    // One at a time: the one that needs the other first, and the other's files stay whole.
    events.clear();
    ASSERT_TRUE (manager->deleteProduct (1012));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1012"); }, 20000));
    for (const auto& entry : manager->getProduct (1001).files)
        EXPECT_TRUE (manager->resolveServerPath (entry.path).existsAsFile()) << "a neighbour's file: " << entry.path;
    // The loop above proves only that the files exist; the deep check also covers their bytes.
    verifyAndWait (1001, true);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed) << "the neighbour is whole";

    ASSERT_TRUE (manager->deleteProduct (1001));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1001"); }, 20000));

    for (const auto id : { 1012, 1001 })
    {
        EXPECT_EQ (manager->getProduct (id).installState, ProductManager::notInstalled);
        for (const auto& entry : manager->getProduct (id).files)
            EXPECT_FALSE (manager->resolveServerPath (entry.path).exists()) << entry.path;
    }
    EXPECT_FALSE (extraFolder.exists());
    EXPECT_TRUE (userFile.existsAsFile());

    stopManager();
    startManager();
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::notInstalled);
}
} // namespace
