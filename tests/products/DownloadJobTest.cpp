// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "products/ProductFixture.h"

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

class DownloadJobTest : public test::ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        loadFileLists ({ 1001, 1002 });
    }

    /** Empties the family's library and marks the products not installed. */
    void startOver()
    {
        ASSERT_TRUE (server->clearFaults());
        libraryFolder ("Zorvan").deleteRecursively();
        libraryFolder ("Zorvan").createDirectory();
        for (const auto id : { 1001, 1002 })
        {
            auto& p = manager->getProduct (id);
            p.installState = ProductManager::notInstalled;
            for (auto& f : p.files)
                f.ok = false, f.localSize = 0;
        }
        events.clear();
    }

    bool filesCorrect (int id)
    {
        for (const auto& entry : manager->getProduct (id).files)
        {
            juce::MemoryBlock bytes;
            const auto file = manager->resolveServerPath (entry.path);
            if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != entry.size
                || Crc32c::of (bytes.getData(), bytes.getSize()) != entry.checksum)
                return false;
        }
        return true;
    }

    /** No temporary file is left, and every file at a target path is whole and right. */
    void expectNoPartialFiles (int id)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (libraryFolder ("Zorvan"), true, "*", juce::File::findFiles))
            EXPECT_FALSE (entry.getFile().getFileName().endsWith (".part")) << entry.getFile().getFullPathName();

        for (const auto& entry : manager->getProduct (id).files)
        {
            const auto file = manager->resolveServerPath (entry.path);
            if (! file.existsAsFile())
                continue;
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            EXPECT_EQ ((juce::int64) bytes.getSize(), entry.size) << entry.path;
            EXPECT_EQ (Crc32c::of (bytes.getData(), bytes.getSize()), entry.checksum) << entry.path;
        }
    }

    juce::String failedText (int id) const { return "Failed to download " + manager->getProduct (id).name.quoted() + "."; }
};

TEST_F (DownloadJobTest, TransferFaultsEndWithCorrectFilesOrACleanFailure)
{
    struct Case
    {
        const char* name;
        nlohmann::json rule;
        bool succeeds;
    };

    const Case cases[] = {
        { "server errors, then success", { { "statuses", { 500, 503, 500 } } }, true },
        { "reset streams", { { "resetAfterBytes", 100 }, { "times", 3 } }, true },
        { "truncated bodies", { { "truncateAfterBytes", 200 }, { "times", 3 } }, true },
        { "corrupt bytes, fixed by the next attempt", { { "corruptAt", 10 }, { "times", 2 } }, true },
        { "corrupt every time", { { "corruptAt", 10 } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startOver();
        auto rule = c.rule;
        rule["prefix"] = "/content/1001/";
        ASSERT_TRUE (server->addFault (rule));

        downloadAndWait (1001, { 1001 });
        expectNoPartialFiles (1001);

        if (c.succeeds)
        {
            EXPECT_TRUE (events.has ("flash:finished:1001"));
            EXPECT_TRUE (filesCorrect (1001));
            EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
            EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");
        }
        else
        {
            EXPECT_TRUE (events.has ("flash:cancel:1001"));
            EXPECT_FALSE (events.has ("flash:finished:1001"));
            EXPECT_EQ (events.errors, juce::StringArray (failedText (1001)));
        }
    }
}

TEST_F (DownloadJobTest, Status403EndsTheAttemptsWhile404And503AreRetried)
{
    const std::pair<int, bool> cases[] = { { 404, true }, { 503, true }, { 403, false } };

    for (const auto& [status, succeeds] : cases)
    {
        SCOPED_TRACE (status);
        startOver();
        ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "statuses", { status, status } } }));

        const auto mark = logSize();
        downloadAndWait (1001, { 1001 });

        EXPECT_EQ (countLogLines (mark, "Download Attempt"), 1);
        EXPECT_EQ (events.has ("flash:finished:1001"), succeeds);
        EXPECT_EQ (filesCorrect (1001), succeeds);
        if (! succeeds)
        {
            EXPECT_EQ (countLogLines (mark, "Failed to download"), 1);
            EXPECT_EQ (events.errors, juce::StringArray (failedText (1001)));
        }
    }
}

TEST_F (DownloadJobTest, FileWithoutUrlFailsAfterFiveAttempts)
{
    startOver();
    // A file list whose only file has no address.
    const auto entry = manager->getProduct (1002).files.front();
    const nlohmann::json list = { { "files", { { { "NAME", entry.path.toStdString() }, { "SIZE", entry.size }, { "CRC32C", entry.checksum } } } },
                                  { "total_length", entry.size },
                                  { "urls", nlohmann::json::object() } };
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1002/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    const auto mark = logSize();
    downloadAndWait (1002, { 1002 });
    EXPECT_EQ (countLogLines (mark, "Download Attempt"), 5);
    EXPECT_EQ (countLogLines (mark, "Download URL missing for: " + entry.path), 5);
    EXPECT_EQ (events.errors, juce::StringArray (failedText (1002)));
}

TEST_F (DownloadJobTest, WriteFailureCancelsTheQueueWithOnePermissionMessage)
{
    startOver();
    // A file where the content's folder must go: nothing can be created below it.
    ASSERT_TRUE (libraryFolder ("Zorvan").getChildFile ("Expansions").replaceWithText ("in the way"));

    manager->download (1001, false);
    manager->download (1002, false);
    EXPECT_EQ (manager->getQueueSize(), 2);
    waitForEnds ({ 1001, 1002 });
    pumpMessagesFor (300);

    EXPECT_EQ (events.countStartingWith ("permission_error:"), 1);
    const auto folder = libraryFolder ("Zorvan").getFullPathName();
    EXPECT_TRUE (events.messages.contains ("permission_error:" + folder + ":Failed to download *" + manager->getProduct (1001).name
                                           + "*.\n\nSolvi Depot can not create files in *" + folder
                                           + "*.\n\nEnsure you have write access to this folder and try again."));
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    EXPECT_TRUE (events.has ("flash:cancel:1002"));
    EXPECT_TRUE (events.errors.isEmpty());
}

TEST_F (DownloadJobTest, FullDiskTakesTheWriteErrorPathAndLeavesNoPartialFile)
{
    startOver();
    const auto library = libraryFolder ("Zorvan");
    const bool mounted = test::runningAsRoot()
                         && ::mount ("tmpfs", library.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;

    // Without the right to mount, a file-size limit makes writes fail the same way.
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    if (! mounted)
    {
        const rlimit limit { 8000, saved.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }

    manager->download (1001, false);

    // The free-space check has passed; now the disk fills up behind its back.
    if (mounted)
    {
        const auto free = library.getBytesFreeOnVolume();
        std::vector<char> filler ((size_t) juce::jmax<juce::int64> (0, free - 8192), 'x');
        library.getChildFile ("filler").replaceWithData (filler.data(), filler.size());
    }

    waitForEnds ({ 1001 });

    std::signal (SIGXFSZ, previousHandler);
    if (! mounted)
        ::setrlimit (RLIMIT_FSIZE, &saved);

    EXPECT_EQ (events.countStartingWith ("permission_error:"), 1);
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    expectNoPartialFiles (1001);

    if (mounted)
        ::umount2 (library.getFullPathName().toRawUTF8(), MNT_DETACH);
}

TEST_F (DownloadJobTest, CancellingAFirstInstallationRemovesItsFiles)
{
    startOver();
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 20000 } }));

    manager->download (1001, false);
    const auto firstFile = [this]
    {
        for (const auto& entry : manager->getProduct (1001).files)
            if (manager->resolveServerPath (entry.path).existsAsFile())
                return true;
        return false;
    };
    ASSERT_TRUE (pumpMessagesUntil (firstFile, 30000));

    manager->cancelDownload (1001, true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1001"); }, 20000));
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    EXPECT_FALSE (firstFile());
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::notInstalled);
}

TEST_F (DownloadJobTest, HostileCatalogPathsTouchNothingOutsideTheLibrary)
{
    startOver();
    const auto before = filesOutside (libraryFolder ("Zorvan"));
    const auto outside = sandbox->root().getChildFile ("victim.txt");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));

    const auto blobUrl = server->contentUrl() + blobPath (64);
    nlohmann::json files = nlohmann::json::array();
    for (const auto* name : { "$zorvan$/../../escape.bin", "$zorvan$/a/../../../escape.bin", "/tmp/solvi-absolute.bin",
                              "$tmp$/../escape.bin" })
        files.push_back ({ { "NAME", name }, { "SIZE", 64 }, { "CRC32C", 7 } });
    const nlohmann::json list = { { "files", files }, { "total_length", 256 }, { "urls", { { "7", blobUrl } } } };
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1002/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    const auto mark = logSize();
    downloadAndWait (1002, { 1002 });
    EXPECT_TRUE (events.has ("flash:cancel:1002"));
    EXPECT_GE (countLogLines (mark, "Refused path outside its folder"), 4);
    EXPECT_FALSE (juce::File ("/tmp/solvi-absolute.bin").exists());

    // The delete list and an uninstall refuse the same paths.
    manager->getProduct (1002).installState = ProductManager::outdated;
    ASSERT_TRUE (manager->deleteProduct (1002));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1002"); }, 20000));

    manager->reset();
    const nlohmann::json owned = { { "families", { "zorvan" } },
                                   { "familyNames", { { "zorvan", "Zorvan" } } },
                                   { "delete-list", { "$zorvan$/../../victim.txt", outside.getFullPathName().toStdString(),
                                                      "$zorvan$/../Zorvan library/../../victim.txt" } } };
    manager->processOwnedProducts (owned.dump());
    test::pumpMessagesFor (500);

    EXPECT_TRUE (outside.existsAsFile());
    auto after = filesOutside (libraryFolder ("Zorvan"));
    after.erase (outside.getFullPathName());
    for (const auto& [path, size] : after)
    {
        if (before.count (path) == 0)
        {
            EXPECT_FALSE (path.contains ("escape")) << path;
        }
    }
    EXPECT_FALSE (sandbox->root().getChildFile ("escape.bin").exists());
    EXPECT_FALSE (sandbox->home().getChildFile ("escape.bin").exists());
}
} // namespace
