// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductFixture.h"
#include "products/UpdateDepotJob.h"
#include "SolviVersion.h"

namespace Solvi::test
{
// Exercises the update job in two ways: through the manager's downloads, where the server's
// request counter shows how often a check ran, and by calling runJob directly with an updater
// built for a chosen version and a callback that counts quits. The download tests share the
// fixture's manager, server and events with other tests, so they first reset their products and
// then compare the counter with a reading taken before the downloads.
class UpdateDepotJobTest : public ProductTest
{
protected:
    /** Makes the products downloadable again, whatever an earlier test left. */
    void forgetInstalled (std::initializer_list<int> ids)
    {
        for (const auto id : ids)
        {
            // Held by reference, so the reset changes the manager's own record and not a copy.
            auto& product = manager->getProduct (id);
            product.installState = ProductManager::notInstalled;
            for (auto& file : product.files)
                file.ok = false, file.localSize = 0;
        }
        // Events of earlier downloads would otherwise satisfy a has() test or spoil an exact
        // comparison of the errors.
        events.clear();
    }

    static int checks()
    {
        const auto requests = server->stats()["requests"];
        const auto path = std::string ("/update/") + SOLVI_APP_VERSION + "/";
        // A path that was not requested yet has no entry; indexing a const JSON object with a
        // missing key is undefined, so absence is read as zero.
        return requests.contains (path) ? requests[path].get<int>() : 0;
    }
};

TEST_F (UpdateDepotJobTest, OnlyADownloadIntoAnIdlePoolChecksFirst)
{
    forgetInstalled ({ 1001, 1002 });
    const auto before = checks();

    manager->download (1001, false);
    // Queued while the first download still occupies the pool, so the two together add one check.
    manager->download (1002, false);
    waitForEnds ({ 1001, 1002 });
    EXPECT_EQ (checks(), before + 1);

    // The pool is idle again: the next batch checks once more.
    forgetInstalled ({ 1001 });
    manager->download (1001, false);
    waitForEnds ({ 1001 });
    EXPECT_EQ (checks(), before + 2);
}

TEST_F (UpdateDepotJobTest, AnUpdateIsAnnouncedThenInstalledAndTheApplicationQuits)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // Noted before the job runs, so that the clean-up deletes just the folders that appeared
    // since.
    const auto foldersBefore = temporary.findChildFiles (juce::File::findDirectories, false, "solvi-depot-update-*");
    int quits = 0;
    // The reference server's build is newer than this one claims to be; its installer
    // stand-in accepts the silent argument and does nothing.
    UpdateDepotJob job (manager->jobHost(), std::make_unique<AutoUpdater> ("3.0.0", [&quits] { ++quits; }));

    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    EXPECT_EQ (quits, 1);
    // The job ran on the test's own thread, so its announcement may need the message loop to turn
    // before it shows up in the events.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.errors.isEmpty(); }, 5000));
    EXPECT_EQ (events.errors, juce::StringArray { "Solvi Depot is out of date and will now update." });

    for (const auto& folder : temporary.findChildFiles (juce::File::findDirectories, false, "solvi-depot-update-*"))
        if (! foldersBefore.contains (folder))
            folder.deleteRecursively();
}

TEST_F (UpdateDepotJobTest, AnUpdateThatCannotStartIsSaidOnceAndTheDownloadsGoOn)
{
    forgetInstalled ({ 1001, 1002 });
    const auto before = checks();
    // A newer build whose installer lies at an address the client refuses.
    ASSERT_TRUE (server->addFault ({ { "path", std::string ("/update/") + SOLVI_APP_VERSION + "/" },
                                     { "statuses", { 201 } },
                                     { "body", nlohmann::json ({ { "version", "9.9.9" },
                                                                 { "url_linux", "http://127.0.0.1:1/setup.run" } }).dump() } }));

    manager->download (1001, false);
    waitForEnds ({ 1001 });
    EXPECT_TRUE (events.has ("flash:finished:1001")) << events.messages.joinIntoString ("\n");
    EXPECT_EQ (events.errors, (juce::StringArray { "Solvi Depot is out of date and will now update.",
                                                   "Could not start the update: the installer's address is not https." }));

    // The next batch does not ask again: a fresh start does.
    manager->download (1002, false);
    // The pool was idle before this download too, yet the counter stays at before + 1.
    waitForEnds ({ 1002 });
    EXPECT_TRUE (events.has ("flash:finished:1002"));
    EXPECT_EQ (checks(), before + 1);
}

TEST_F (UpdateDepotJobTest, NoUpdateLeavesEverythingAlone)
{
    int quits = 0;
    UpdateDepotJob job (manager->jobHost(), std::make_unique<AutoUpdater> (SOLVI_APP_VERSION, [&quits] { ++quits; }));

    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    // An absence cannot be waited for; pumping for 100 ms gives an unwanted message the time to
    // arrive.
    pumpMessagesFor (100);
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (events.errors.isEmpty());
}
} // namespace Solvi::test
