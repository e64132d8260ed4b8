// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ByteFormat.h"
#include "products/ProductFilters.h"
#include "products/ProductFixture.h"
#include "products/StoredCatalog.h"

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

// Checks how the product manager words its messages, queues downloads, restores saved states,
// filters its products and reads catalogs. Tests set product states by hand or feed in a JSON
// catalog, call the manager, then read back its queue, its log lines and the files it wrote.
// Errors and the ends of downloads arrive through the message loop, so a test has to pump messages
// before it looks for them. The manager writes its state file when it ends and reads it when it
// starts, so stopping, editing and starting must come in that order.
TEST (CompletionText, NamesOneTwoThreeAndMore)
{
    // Two names at most are spelled out and the rest are counted: five names give A, B and "3
    // others", while exactly one left over takes the singular "1 other".
    const std::pair<juce::StringArray, const char*> cases[] = {
        { {}, "" },
        { { "A" }, "A has completed downloading." },
        { { "A", "B" }, "A and B have completed downloading." },
        { { "A", "B", "C" }, "A, B and 1 other have completed downloading." },
        { { "A", "B", "C", "D" }, "A, B and 2 others have completed downloading." },
        { { "A", "B", "C", "D", "E" }, "A, B and 3 others have completed downloading." },
    };

    for (const auto& [names, text] : cases)
        EXPECT_EQ (ProductManager::completionText (names), text) << names.joinIntoString (",");
}

// Adds nothing to the shared fixture; the separate name groups these tests in GoogleTest's output
// and filters.
class ProductManagerTest : public test::ProductTest
{
};

TEST_F (ProductManagerTest, QueueingSkipsInstalledAndQueuedProductsAndQueuesRequirementsAfter)
{
    loadFileLists ({ 1001, 1002, 1012 });
    EXPECT_EQ (manager->getQueuePosition (1002), -1);

    // Writing the state straight into the product stands in for a real install, so the queue's
    // decision can be tested without running one.
    manager->getProduct (1001).installState = ProductManager::installed;
    manager->download (1001, false);
    EXPECT_EQ (manager->getQueueSize(), 0) << "an installed product is not queued";

    manager->download (1012, false);
    EXPECT_EQ (manager->getQueueSize(), 1) << "an installed requirement is not queued";

    manager->download (1012, false);
    EXPECT_EQ (manager->getQueueSize(), 1) << "a queued product is not queued again";

    // Takes 1001 out of the installed state, so the skip checked above no longer applies to it.
    // Positions count from 0: with 1012 at 0, the expected 1 for 1002 means that nothing was put
    // in front of it.
    manager->getProduct (1001).installState = ProductManager::outdated;
    manager->download (1002, false);
    EXPECT_EQ (manager->getQueuePosition (1002), 1);
    EXPECT_TRUE (manager->hasWaitingDownloads());
    EXPECT_FALSE (manager->hasWaitingInstallers());

    // Read before the waiting starts, because closing the batch raises the number.
    const auto batch = manager->getBatchNumber();
    EXPECT_GT (manager->getBatchFileCount(), 0);
    waitForEnds ({ 1012, 1002 });
    // Leaves time for messages that follow the last end; the batch number and queue size could
    // otherwise be read too early.
    pumpMessagesFor (100);
    EXPECT_EQ (manager->getBatchNumber(), batch + 1) << "notifications off still close the batch";
    EXPECT_EQ (manager->getQueueSize(), 0);
}

TEST_F (ProductManagerTest, AFamilyWithItsExpansionsAndCancellingThemAllAreOneWriteOfTheStoredQueueEach)
{
    // Installed products are skipped when queueing, so the family is first marked as not
    // installed; otherwise too few entries might be queued to tell one write from one per product.
    for (const auto id : manager->getProductIds())
        if (manager->getProduct (id).family == "zorvan")
            manager->getProduct (id).installState = ProductManager::notInstalled;

    // Has to stay a reference: the entries and write count read further down must be those of the
    // live queue.
    const auto& kept = manager->getStoredQueue();
    const auto writesBefore = kept.getWriteCount();
    manager->download (1000, true);
    // With more than five entries, a write for each product would raise the count by at least six
    // instead of the one expected next.
    EXPECT_GT (kept.getEntries().size(), 5u);
    EXPECT_EQ (kept.getWriteCount(), writesBefore + 1);
    // Looks in the file on disk instead of memory. The searched text includes the space after the
    // colon, so it also depends on how the JSON is laid out.
    EXPECT_TRUE (kept.fileFor (login->getUsername()).loadFileAsString().contains ("\"id\": 1012")) << "the last one is in the file";

    manager->cancelAll (false);
    EXPECT_TRUE (kept.getEntries().empty());
    EXPECT_EQ (kept.getWriteCount(), writesBefore + 2);
}

TEST_F (ProductManagerTest, QuickChecksAndFileListLoadsAreNoProductTasksButAnInstallIs)
{
    loadFileLists ({ 1001, 1012 });

    // A file-list load that cannot end before the test lets it: its cache is a pipe that
    // nobody writes to yet, so the load waits in the general pool with a quick check behind it.
    struct HeldPipe
    {
        juce::File file;
        // A failed ASSERT leaves the test early; the destructor still lets the waiting load go
        // before the fixture is torn down.
        ~HeldPipe() { release(); }
        // May be called twice, by the test and again by the destructor. If no reader is there the
        // second time, the open fails and nothing happens.
        void release() const
        {
            // Opening the write end lets a reader blocked in its own open continue, and closing it
            // at once gives that reader an end of file with no data. Without O_NONBLOCK this open
            // would itself block whenever nobody is reading.
            if (const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
        }
    } pipe { Metadata::fileListCacheFile (1012) };

    // mkfifo fails when the path already exists or its folder does not, so both are dealt with
    // first.
    pipe.file.deleteFile();
    pipe.file.getParentDirectory().createDirectory();
    ASSERT_EQ (::mkfifo (pipe.file.getFullPathName().toRawUTF8(), 0600), 0);

    manager->cachedFileListArrived (1012);
    // Proves that work is pending; without this, the next check would also pass on an idle
    // manager.
    ASSERT_FALSE (manager->hasNoJobs());
    EXPECT_FALSE (manager->hasProductTasks()) << "a file-list load and a quick check end without asking";

    manager->download (1001, false);
    EXPECT_TRUE (manager->hasProductTasks()) << "an install is queued";

    // Must come before the wait for no jobs, since the held load counts as a job and would keep
    // that wait from ending.
    pipe.release();
    waitForEnds ({ 1001 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->hasNoJobs(); }, 20000));
    EXPECT_FALSE (manager->hasProductTasks());
}

TEST_F (ProductManagerTest, FreeSpaceAndMissingLibraryErrors)
{
    loadFileLists ({ 1002 });
    auto& product = manager->getProduct (1002);

    // 10 to the power of 18 bytes, which is 1 EB in steps of 1000 and still fits a signed 64-bit
    // integer.
    product.totalSize = 1000000000000000000;
    // Other programs may change the free space during the call, so it is measured on both sides
    // and a message with either figure is accepted.
    const auto freeBefore = libraryFolder ("Zorvan").getBytesFreeOnVolume();
    manager->download (1002, false);
    const auto freeAfter = libraryFolder ("Zorvan").getBytesFreeOnVolume();
    pumpMessagesFor (50);

    ASSERT_EQ (events.errors.size(), 1);
    const auto expected = [] (juce::int64 free)
    {
        // The whole text is compared letter for letter, so a change to the manager's wording has
        // to be made here as well.
        return "Insufficent free space on content drive. " + formatBytes (free, 1000, 1, true) + " avaliable. 1 EB required.";
    };
    EXPECT_TRUE (events.errors[0] == expected (freeBefore) || events.errors[0] == expected (freeAfter)) << events.errors[0];
    EXPECT_EQ (manager->getQueueSize(), 0);

    events.clear();
    // The size is still 1 EB, yet the folder error alone is expected: the missing library has to
    // end the attempt before the space is compared.
    product.family = "Nowhere";
    manager->download (1002, false);
    pumpMessagesFor (50);
    EXPECT_EQ (events.errors, juce::StringArray ("Library folder can not be found."));
}

TEST_F (ProductManagerTest, LastKnownStatesRestoreUnlessTheirFoldersAreGone)
{
    // The running manager writes the state file when it ends, so it has to be gone before the test
    // puts its own content there.
    stopManager();
    const auto presetFolder = sandbox->root().getChildFile ("presets");
    ASSERT_TRUE (presetFolder.createDirectory());
    ASSERT_TRUE (ProductManager::lastKnownStateFile().replaceWithText (
        R"([{"id":1001,"status":3,"completion":1.0,"presetFolder":")" + presetFolder.getFullPathName() + R"("},)"
        R"({"id":1002,"status":3,"completion":1.0,"sampleFolder":"/nonexistent/samples"},)"
        R"({"id":1003,"status":4,"completion":0.25},)"
        R"({"id":1004}])"));

    startManager();
    // Each row is id, state, progress. 1001 keeps state 3 because its folder exists; 1002 names a
    // missing folder and falls to 2 with no progress; 1003 names no folder and keeps 4 at 0.25;
    // 1004 has no status and 1005 no entry, so both start at 0.
    const std::tuple<int, int, double> cases[] = { { 1001, 3, 1.0 }, { 1002, 2, 0.0 }, { 1003, 4, 0.25 }, { 1004, 0, 0.0 }, { 1005, 0, 0.0 } };
    for (const auto& [id, state, progress] : cases)
    {
        EXPECT_EQ (manager->getProduct (id).installState, state) << id;
        EXPECT_DOUBLE_EQ (manager->getProduct (id).progress, progress) << id;
    }

    const auto mark = logSize();
    // An unknown id still yields a usable product, with state 0 and an empty name, and leaves one
    // line in the log.
    const auto& unknown = manager->getProduct (424242);
    EXPECT_EQ (unknown.installState, 0);
    EXPECT_TRUE (unknown.name.isEmpty());
    EXPECT_EQ (countLogLines (mark, "Unknown product id: 424242"), 1);

    // The file written at the end holds every product of the reply.
    const auto count = manager->getProductIds().size();
    stopManager();
    const auto written = juce::JSON::parse (ProductManager::lastKnownStateFile());
    ASSERT_TRUE (written.isArray());
    EXPECT_EQ (written.size(), count);

    // A run whose catalog never arrived keeps what the run before knew.
    {
        // Constructed and destroyed within the braces, so whatever its end does to the file has
        // happened before the comparison.
        ProductManager withoutCatalog (*login, settings);
    }
    // Both sides are parsed and printed the same way, so differences in white space do not count.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (ProductManager::lastKnownStateFile())), juce::JSON::toString (written));
}

TEST_F (ProductManagerTest, FilterByNameAndMode)
{
    manager->getProduct (1003).installState = ProductManager::outdated;
    manager->getProduct (1004).installState = ProductManager::installed;

    const auto& allIds = manager->getProductIds();
    const std::vector<int> all (allIds.begin(), allIds.end());
    const auto passing = [&] (const juce::String& searchText, int mode)
    { return ProductFilters::passingIds (all, ProductFilters::lookupIn (*manager), searchText, mode, juce::Time::getCurrentTime()); };
    // Compares as a set, so these checks say nothing about the order of the result; the unfiltered
    // case below uses the list itself.
    const auto passingSet = [&] (const juce::String& searchText, int mode)
    {
        const auto ids = passing (searchText, mode);
        return std::set<int> (ids.begin(), ids.end());
    };

    EXPECT_EQ (passing ("", 0), all) << "everything, in the order given";

    EXPECT_EQ (passingSet ("**bass found", 0), (std::set<int> { 1001, 1012 }));
    // The two states set above show the modes apart: mode 1 passes both the outdated 1003 and the
    // installed 1004, mode 3 just the outdated one.
    EXPECT_EQ (passingSet ("", 1), (std::set<int> { 1003, 1004 }));
    EXPECT_EQ (passingSet ("", 3), (std::set<int> { 1003 }));
    EXPECT_EQ (passingSet ("", 5), (std::set<int> { 1009 }));

    // Text and mode apply together. Single ids are counted instead of comparing the whole set, so
    // further products in the fixture's data do not upset the test.
    const auto notInstalledZorvan = passingSet ("zorvan", 2);
    EXPECT_EQ (notInstalledZorvan.count (1003), 0u);
    EXPECT_EQ (notInstalledZorvan.count (2000), 0u);
    EXPECT_EQ (notInstalledZorvan.count (1001), 1u);
}
} // namespace

namespace
{
using namespace Solvi;

class CatalogReadingTest : public test::ProductTest
{
};

TEST_F (CatalogReadingTest, AMalformedEntryStopsTheDocumentAndKeepsWhatCameBefore)
{
    const auto entry = [] (const char* id, const char* family, const char* category)
    {
        return nlohmann::json { { "PRODUCT_ID", id }, { "FAMILY", family }, { "CATEGORY", category },
                                { "DISPLAY_NAME", std::string ("P") + id }, { "LAST_MODIFICATION", "x" } };
    };

    auto broken = entry ("9003", "zorvan", "exp");
    broken["PRODUCT_ID"] = 9003; // a number where text is required

    // In nlohmann's brace lists, items that are all pairs starting with text make an object, and
    // other lists an array. Objects sort their keys, which puts "tramor" before "zorvan" under
    // "data"; the reading order expected here is that of the "families" array, where zorvan and
    // its broken entry come first and 9005 comes after.
    const nlohmann::json catalog = {
        { "families", { "zorvan", "tramor" } },
        { "familyNames", { { "zorvan", "Zorvan" }, { "tramor", "Tramor" } } },
        { "categories", { { "zorvan", { "main", "exp" } }, { "tramor", { "main" } } } },
        { "data", { { "zorvan", { { "main", { entry ("9001", "zorvan", "main") } },
                                  { "exp", { entry ("9002", "zorvan", "exp"), broken, entry ("9004", "zorvan", "exp") } } } },
                    { "tramor", { { "main", { entry ("9005", "tramor", "main") } } } } } },
        { "auto-downloads", { { { "NAME", "$zorvan$/extra.bin" }, { "URL", "https://127.0.0.1:1/extra.bin" } } } },
    };

    // Drops the products the fixture loaded, so that what is found afterwards comes from this
    // document.
    manager->reset();
    manager->processOwnedProducts (catalog.dump());

    EXPECT_TRUE (manager->hasProduct (9001));
    EXPECT_TRUE (manager->hasProduct (9002));
    EXPECT_FALSE (manager->hasProduct (9004)) << "nothing after the bad entry";
    EXPECT_FALSE (manager->hasProduct (9005));
}

TEST_F (CatalogReadingTest, ADuplicateIdIsSkippedAndAFirstRunCheckWaitsForTheWholeCatalog)
{
    // Zorvan has no library folder yet and was never checked: its registration sets one and
    // asks for a first-run check, which walks the product set from another thread.
    JsonFile zorvan (Paths::familySettingsFile ("Zorvan"));
    // Both values must be saved before the catalog is processed, as registering the family acts on
    // them.
    zorvan.set ("/library_folder", juce::String());
    zorvan.set ("/deep_verified", false);
    ASSERT_TRUE (zorvan.save());

    const auto entry = [] (const std::string& id, const char* name)
    {
        return nlohmann::json { { "PRODUCT_ID", id }, { "FAMILY", "zorvan" }, { "CATEGORY", "exp" },
                                { "DISPLAY_NAME", name }, { "LAST_MODIFICATION", "x" } };
    };
    // The ids "none" and "nil" hold no digits and both end up as 0, so the second is a duplicate
    // just as the second 9001 is. That makes the two duplicate lines expected in the log.
    nlohmann::json entries = { entry ("9001", "First"), entry ("9001", "Second"), entry ("none", "NoDigits"), entry ("nil", "AlsoNoDigits") };
    for (int id = 9010; id < 9040; ++id)
        entries.push_back (entry (std::to_string (id), "More"));

    const nlohmann::json catalog = { { "families", { "zorvan" } },
                                     { "familyNames", { { "zorvan", "Zorvan" } } },
                                     { "categories", { { "zorvan", { "exp" } } } },
                                     { "data", { { "zorvan", { { "exp", entries } } } } } };

    const auto log = logSize();
    manager->reset();
    manager->processOwnedProducts (catalog.dump());

    EXPECT_EQ (manager->getProduct (9001).name, "First") << "an instance jobs may hold is never replaced";
    EXPECT_EQ (manager->getProduct (0).name, "NoDigits");
    // 9001, 0 and the thirty ids from 9010 to 9039 make 32.
    EXPECT_EQ (manager->getProductIds().size(), 32);
    EXPECT_EQ (countLogLines (log, "Duplicate product id"), 2);
    EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), libraryFolder ("Zorvan").getFullPathName());
    // The check runs on another thread, so its result is awaited for up to 20 seconds while
    // messages are handled.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return manager->isDeepVerified ("Zorvan"); }, 20000)) << "the first-run check ran";
}
TEST_F (CatalogReadingTest, AStoredCatalogShowsOnlyForItsOwnAccountAndStartsNoWorkOfAnAnswer)
{
    const auto entry = [] (const char* id, const char* category)
    {
        return nlohmann::json { { "PRODUCT_ID", id }, { "FAMILY", "zorvan" }, { "CATEGORY", category },
                                { "DISPLAY_NAME", std::string ("P") + id }, { "LAST_MODIFICATION", "x" } };
    };
    const nlohmann::json catalog = {
        { "families", { "zorvan" } },
        { "familyNames", { { "zorvan", "Zorvan" } } },
        { "categories", { { "zorvan", { "main", "exp" } } } },
        { "data", { { "zorvan", { { "main", { entry ("9001", "main") } }, { "exp", { entry ("9002", "exp") } } } } } },
        { "auto-downloads", { { { "NAME", "$zorvan$/extra.bin" }, { "URL", "https://127.0.0.1:1/extra.bin" } } } },
    };
    ASSERT_TRUE (StoredCatalog::store ("owner@example.com", catalog.dump()));

    // The document says what the account owns: its owner's alone, and no temporary file left.
    struct stat info {};
    ASSERT_EQ (::stat (StoredCatalog::file().getFullPathName().toRawUTF8(), &info), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (StoredCatalog::file().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".lastCatalog*").size(), 0);

    // Near misses of the stored account: another name, a different case, one letter short, and
    // empty. The match has to be exact.
    for (const auto* other : { "other@example.com", "OWNER@example.com", "owner@example.co", "" })
    {
        manager->reset();
        EXPECT_FALSE (manager->showStoredCatalog (other)) << other;
        EXPECT_TRUE (manager->getProductIds().isEmpty()) << other;
        EXPECT_FALSE (manager->isShowingStoredCatalog (other)) << other;
    }

    manager->reset();
    ASSERT_TRUE (manager->showStoredCatalog ("owner@example.com"));
    EXPECT_TRUE (manager->hasProduct (9001));
    EXPECT_TRUE (manager->hasProduct (9002));
    EXPECT_TRUE (manager->isShowingStoredCatalog ("owner@example.com"));
    EXPECT_FALSE (manager->isShowingStoredCatalog ("other@example.com"));
    // The stored document does list one auto-download, so an empty list here means it was held
    // back.
    EXPECT_TRUE (manager->getAutoDownloads().empty()) << "what the document asks for waits for the server's answer";

    manager->reset();
    EXPECT_FALSE (manager->isShowingStoredCatalog ("owner@example.com")) << "a reset forgets where the set came from";

    // A damaged header, or none, gives nothing back; a sign-out removes the document.
    for (const auto* damaged : { "{\"account\": 5}\n{}", "{\"account\": \"owner@example.com\"}", "owner@example.com\n{}" })
    {
        ASSERT_TRUE (StoredCatalog::file().replaceWithText (damaged));
        EXPECT_FALSE (StoredCatalog::load ("owner@example.com").has_value()) << damaged;
    }
    StoredCatalog::forget();
    EXPECT_FALSE (StoredCatalog::file().exists());
}
} // namespace
