// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads that continue where an earlier attempt or run stopped, and the one limit on
// the total download speed.
#include "common/Crc32c.h"
#include "products/DownloadJob.h"
#include "platform/SingleInstanceLock.h"
#include "products/PartFiles.h"
#include "products/ProductFixture.h"
#include "support/ChildProcess.h"
#include "support/Skips.h"

#include <chrono>
#include <csignal>

#include <sys/stat.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesUntil;

/** Product 1002 stands for a product of generated files served by the test server:
    its file list is replaced by one naming them. */
class ResumeTest : public test::ProductTest
{
protected:
    // What the server will send and where it has to end up. The target stays unset until offer()
    // gives the file its name in the library.
    struct Offered
    {
        juce::File target;
        std::string address;
        std::string body;
        juce::uint32 crc = 0;
    };

    void SetUp() override
    {
        // The base class brings up the server session and the manager, so it goes first. Rules
        // still on the server would otherwise slow or replace this test's replies.
        ProductTest::SetUp();
        ASSERT_TRUE (server->clearFaults());
    }

    /** A generated file of the test server (the seed makes it differ from others). */
    Offered blob (int size, int seed)
    {
        Offered file;
        file.address = server->contentUrl() + blobPath (size, seed);
        // Fetched by the test's own request and not by the download code, so the expected bytes do
        // not depend on what is being tested.
        file.body = test::httpsRequest (file.address, server->caFile()).body;
        file.crc = Crc32c::of (file.body.data(), file.body.size());
        return file;
    }

    /** The files become the product's list (by default 1002's), each in the library under
        a name of its own. */
    void offer (std::vector<Offered>& files, int productId = 1002)
    {
        nlohmann::json list = { { "files", nlohmann::json::array() }, { "urls", nlohmann::json::object() } };
        juce::int64 total = 0;

        for (size_t i = 0; i < files.size(); ++i)
        {
            auto& file = files[i];
            const auto name = (productId == 1002 ? std::string() : std::to_string (productId) + "-") + "generated" + std::to_string (i) + ".bin";
            file.target = libraryFolder ("Zorvan").getChildFile (name);
            list["files"].push_back ({ { "NAME", "$zorvan$/" + name }, { "SIZE", file.body.size() }, { "CRC32C", file.crc } });
            list["urls"][std::to_string (file.crc)] = file.address;
            total += (juce::int64) file.body.size();
        }

        list["total_length"] = total;
        fileLists[productId] = list.dump();
        offerFileList();
    }

    /** Generated files of the given sizes as the product's list. */
    std::vector<Offered> offer (const std::vector<int>& sizes, int firstSeed = 11, int productId = 1002)
    {
        std::vector<Offered> files;
        for (size_t i = 0; i < sizes.size(); ++i)
            files.push_back (blob (sizes[i], firstSeed + (int) i));
        offer (files, productId);
        return files;
    }

    /** One generated file as product 1002's whole list, in an empty library, with no fault
        rule left from before. */
    Offered offerAloneInAnEmptyLibrary (int size, int seed)
    {
        EXPECT_TRUE (server->clearFaults());
        fileLists.clear();
        libraryFolder ("Zorvan").deleteRecursively();
        libraryFolder ("Zorvan").createDirectory();
        return offer ({ size }, seed).front();
    }

    /** The replaced file lists again, after the faults were cleared. */
    void offerFileList()
    {
        for (const auto& [id, list] : fileLists)
        {
            const auto reply = test::httpsRequest (server->contentUrl() + "/__test__/faults", server->caFile(), "POST",
                                                   nlohmann::json ({ { "path", "/products/urls/3.0.23/linux/" + std::to_string (id) + "/" },
                                                                     { "reply", list } }).dump(),
                                                   { "Content-Type: application/json" });
            ASSERT_EQ (reply.status, 200) << reply.body;
        }
    }

    static bool holds (const Offered& file)
    {
        juce::MemoryBlock bytes;
        // The sizes are compared first, so memcmp never reads past the shorter of the two.
        return file.target.loadFileAsData (bytes) && bytes.getSize() == file.body.size()
               && std::memcmp (bytes.getData(), file.body.data(), bytes.getSize()) == 0;
    }

    static juce::File partOf (const Offered& file) { return partFileFor (file.target); }

    // A running total since the server started counting, so callers take the difference between
    // two readings.
    juce::int64 bodyBytesSent() { return server->stats().value ("bodyBytes", (juce::int64) -1); }

    /** The server's body bytes per second over the next two seconds, while the messages run. */
    double serverRate()
    {
        const auto before = bodyBytesSent();
        const auto start = std::chrono::steady_clock::now();
        test::pumpMessagesFor (2000);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        return (double) (bodyBytesSent() - before) / seconds.count();
    }

    /** The bytes the client has written of the files so far. */
    static juce::int64 received (const std::vector<Offered>& files)
    {
        juce::int64 bytes = 0;
        for (const auto& file : files)
            bytes += juce::jmax (partOf (file).getSize(), file.target.getSize());
        return bytes;
    }

    int requestsFor (const std::string& address)
    {
        // The server counts by path, so the host in front and the query behind are cut off.
        // Requests that differ only in the query share a count, another reason to compare before
        // and after.
        const auto path = juce::String (address).fromFirstOccurrenceOf ("/__test__/", true, false).upToFirstOccurrenceOf ("?", false, false);
        return server->stats()["requests"].value (path.toStdString(), 0);
    }

    /** `depot` with the arguments, in the sandbox, its output in the file of that name. */
    std::unique_ptr<test::ChildProcess> depot (std::vector<std::string> arguments, const char* outputName)
    {
        auto environment = sandbox->environment();
        environment["TMPDIR"] = sandbox->root().getChildFile ("tmp").getFullPathName().toStdString();
        sandbox->root().getChildFile ("tmp").createDirectory();
        arguments.insert (arguments.begin(), test::binary ("depot"));
        return std::make_unique<test::ChildProcess> (arguments, environment, sandbox->root().getChildFile (outputName));
    }

    void startInstall()
    {
        // The old end event would satisfy the next wait at once, and a product that counts as
        // installed would not be queued at all.
        events.clear();
        manager->getProduct (1002).installState = ProductManager::notInstalled;
        manager->download (1002, false);
    }

    /** Installs product 1002 and waits for its end; true when it finished. */
    bool install()
    {
        startInstall();
        // A cancelled download ends this wait as well, so the result is taken from the finished
        // event alone.
        waitForEnds ({ 1002 }, 120000);
        return events.has ("flash:finished:1002");
    }

    std::map<int, std::string> fileLists;

    // What else an install asks for besides its files (the file list, the update check),
    // and the piece a cut-off reply may still have had on its way.
    static constexpr juce::int64 otherBytes = 256 * 1024;
};

TEST_F (ResumeTest, AClientKilledHalfwayThroughALargeFileFetchesLessThanItsRestOnTheNextRun)
{
    constexpr int size = 100000000;
    const auto file = offer ({ size }).front();
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "bytesPerSecond", 20000000 } }));


    {
        auto client = depot ({ "install", "--quiet", "1002" }, "killed");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return partOf (file).getSize() >= size / 2; }, 60000)) << client->output();
        client->sendSignal (SIGKILL);
        EXPECT_EQ (client->waitForExit (10000), -SIGKILL);
    }
    const auto kept = partOf (file).getSize();
    ASSERT_GE (kept, size / 2);
    EXPECT_FALSE (file.target.exists());

    ASSERT_TRUE (server->clearFaults());
    offerFileList();
    const auto before = bodyBytesSent();
    const auto restarted = depot ({ "install", "--quiet", "1002" }, "restarted");
    ASSERT_EQ (restarted->waitForExit (120000), 0) << restarted->output();

    EXPECT_TRUE (holds (file));
    EXPECT_FALSE (partOf (file).exists());
    EXPECT_LT (bodyBytesSent() - before, size * 6 / 10);
}

TEST_F (ResumeTest, ACancelThatKeepsFilesIsContinuedByTheNextInstall)
{
    constexpr int size = 20000000;
    const auto file = offer ({ size }).front();
    // Five seconds for the whole file, so a quarter is there after a little over one and the
    // cancel arrives in mid-transfer.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "bytesPerSecond", 4000000 } }));

    startInstall();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return partOf (file).getSize() >= size / 4; }, 30000));
    // Passing false keeps the partial files, which the next install builds on.
    manager->cancelDownload (1002, false);
    waitForEnds ({ 1002 });
    EXPECT_TRUE (events.has ("flash:cancel:1002"));

    // Read after the cancel has ended, when the part no longer grows. An earlier reading would
    // make the bound at the end too loose.
    const auto kept = partOf (file).getSize();
    ASSERT_GE (kept, size / 4);

    ASSERT_TRUE (server->clearFaults());
    offerFileList();
    const auto before = bodyBytesSent();
    ASSERT_TRUE (install());
    EXPECT_TRUE (holds (file));
    EXPECT_FALSE (partOf (file).exists());

    // The rest: nothing of what was kept comes again.
    EXPECT_LE (bodyBytesSent() - before, size - kept + otherBytes);
}

TEST_F (ResumeTest, AnEarlierPartEndsInTheRightFileWhateverTheServerAndThePartAre)
{
    constexpr int size = 2000000;
    const struct
    {
        const char* name;
        int partLength;
        bool damaged;          // the part's bytes are not the start of the file
        bool serverIgnoresRange;
        bool rangeRefusedOnce; // 416 to the first request
        int requests;          // for the file
        int wrongChecksums;    // logged
    } cases[] = {
        { "a part continued with a range", size / 2, false, false, false, 1, 0 },
        { "a server that ignores the range", size / 2, false, true, false, 1, 0 },
        { "a damaged part, then one whole fetch", size / 2, true, false, false, 2, 1 },
        { "a range the server refuses once", size / 2, false, false, true, 2, 0 },
        { "a part longer than the file that starts with it", size + 1000, false, false, false, 1, 0 },
        { "a damaged part longer than the file", size + 1000, true, false, false, 2, 1 },
    };

    int seed = 21;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = offerAloneInAnEmptyLibrary (size, seed++);
        if (c.serverIgnoresRange)
        {
            ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "ignoreRange", true } }));
        }
        if (c.rangeRefusedOnce)
        {
            ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "statuses", { 416 } }, { "times", 1 } }));
        }

        auto start = file.body.substr (0, (size_t) juce::jmin (size, c.partLength));
        start.resize ((size_t) c.partLength, 'x');
        if (c.damaged)
            start[1000] = (char) ~start[1000];
        ASSERT_TRUE (partOf (file).replaceWithData (start.data(), start.size()));

        const auto requests = requestsFor (file.address);
        const auto before = bodyBytesSent();
        const auto mark = logSize();
        ASSERT_TRUE (install());

        EXPECT_TRUE (holds (file));
        EXPECT_FALSE (partOf (file).exists());
        EXPECT_EQ (requestsFor (file.address) - requests, c.requests);
        EXPECT_EQ (countLogLines (mark, "wrong crc: "), c.wrongChecksums);
        // Only the rest was sent when the part could be continued, and the whole otherwise.
        const auto sent = bodyBytesSent() - before;
        if (c.damaged || c.serverIgnoresRange)
        {
            EXPECT_GE (sent, size);
        }
        else
        {
            EXPECT_LE (sent, size / 2 + otherBytes);
        }
    }
}

TEST_F (ResumeTest, EveryFileEndsReadableByAllWhateverTheCreationMaskAndThePartItGrewFrom)
{
    const struct
    {
        const char* name;
        mode_t mask;
        bool fromPrivatePart; // continued from a part of mode 0600
    } cases[] = {
        { "made afresh under a mask that takes everything from others", 077, false },
        { "continued from a private part under the usual mask", 022, true },
    };

    int seed = 41;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = offerAloneInAnEmptyLibrary (300000, seed++);
        if (c.fromPrivatePart)
        {
            // Half of the true content, so the download continues this very file and its private
            // mode could carry over to the result.
            ASSERT_TRUE (partOf (file).replaceWithData (file.body.data(), file.body.size() / 2));
            ASSERT_EQ (::chmod (partOf (file).getFullPathName().toRawUTF8(), 0600), 0);
        }

        // The mask belongs to the whole process. It is put back before the assertion, which could
        // otherwise leave the test with the mask still changed.
        const auto previousMask = ::umask (c.mask);
        const auto installed = install();
        ::umask (previousMask);
        ASSERT_TRUE (installed);

        EXPECT_TRUE (holds (file));
        struct stat info {};
        ASSERT_EQ (::stat (file.target.getFullPathName().toRawUTF8(), &info), 0);
        // The & removes the file type bits. Under mask 077 a file created with 0666 would end as
        // 0600, and the private part starts as 0600, so 0644 shows that the mode is set
        // explicitly.
        EXPECT_EQ (info.st_mode & 07777, 0644u);
    }
}

TEST_F (ResumeTest, ALimitHoldsTheServersRateFromTheMomentItChangesHoweverManyTransfersRun)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    SOLVI_SKIP_WITHOUT ("an unsanitized build", "a sanitizer slows the client below the limit, so its rate says nothing about the limit");
#endif
    constexpr juce::int64 slow = 2000000, faster = 16000000;
    constexpr int total = 160000000;

    for (const auto transfers : { 1, 4 })
    {
        SCOPED_TRACE (std::to_string (transfers) + " transfers");
        ASSERT_TRUE (server->clearFaults());
        libraryFolder ("Zorvan").deleteRecursively();
        libraryFolder ("Zorvan").createDirectory();
        const auto files = offer (std::vector<int> ((size_t) transfers, total / transfers), 31 + transfers * 10);

        // Set before the start, as the stored setting is, then changed twice on the way, as
        // the settings box does. Once the client has taken two seconds' worth, the buffers
        // between it and the server are full, and the server sends only what it takes.
        manager->setDownloadLimit (slow);
        startInstall();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return received (files) >= 2 * slow; }, 20000));
        // The bound leaves room for the buffers on the way, which the kernel still grows.
        const auto slowRate = serverRate();
        EXPECT_LT (slowRate, 1.5 * (double) slow);

        manager->setDownloadLimit (faster);
        const auto fasterRate = serverRate();
        EXPECT_GT (fasterRate, 0.5 * (double) faster) << "the raised limit holds at once";
        EXPECT_LT (fasterRate, 1.5 * (double) faster);

        manager->setDownloadLimit (0);
        waitForEnds ({ 1002 }, 120000);
        ASSERT_TRUE (events.has ("flash:finished:1002"));
        for (const auto& file : files)
            EXPECT_TRUE (holds (file));
    }
}

TEST_F (ResumeTest, DepotsLimitRateHoldsTheServersRate)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    SOLVI_SKIP_WITHOUT ("an unsanitized build", "a sanitizer slows the client below the limit, so its rate says nothing about the limit");
#endif
    constexpr juce::int64 limit = 2 * 1048576; // "2M", in curl's units
    const std::vector<Offered> files { offer ({ 100000000 }).front() };

    auto client = depot ({ "install", "--quiet", "--limit-rate", "2M", "1002" }, "limited");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return received (files) >= 2 * limit; }, 20000)) << client->output();
    const auto rate = serverRate();
    EXPECT_LT (rate, 1.5 * (double) limit); // room for the buffers on the way, as above
    EXPECT_GT (rate, 0.5 * (double) limit);
    client->sendSignal (SIGKILL);
    EXPECT_EQ (client->waitForExit (10000), -SIGKILL);
}

/** A queue of three slowed products of one generated file each, 1002, 1003 and 1004. */
class StoredQueueRunTest : public ResumeTest
{
protected:
    static constexpr int size = 16000000;
    const std::vector<int> ids { 1002, 1003, 1004 };

    std::vector<Offered> offerThree (juce::int64 bytesPerSecond)
    {
        std::vector<Offered> files;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            files.push_back (offer ({ size + (int) i }, 51 + (int) i, ids[i]).front());
            EXPECT_TRUE (server->addFault ({ { "path", blobRulePath (size + (int) i) }, { "bytesPerSecond", bytesPerSecond } }));
        }
        return files;
    }

    /** The server's position in its request log of the first request for the file after
        `from`; -1 when none came. */
    int firstRequestFor (const Offered& file, size_t from)
    {
        const auto path = juce::String (file.address).fromFirstOccurrenceOf ("/__test__/", true, false).upToFirstOccurrenceOf ("?", false, false);
        const auto log = server->requests();
        for (auto i = from; i < log.size(); ++i)
            if (log[i].value ("path", std::string()) == path.toStdString())
                return (int) i;
        return -1;
    }

    /** `depot` run to its end; its output, with the exit code checked. */
    juce::String run (std::vector<std::string> arguments, const char* name, int expectedCode = 0)
    {
        auto client = depot (std::move (arguments), name);
        EXPECT_EQ (client->waitForExit (120000), expectedCode) << client->output();
        return client->output();
    }
};

TEST_F (StoredQueueRunTest, AQueueKilledInTheMiddleIsListedInItsOrderReorderedAndContinuedFetchingLittleTwice)
{
    const auto files = offerThree (8000000);
    const auto before = bodyBytesSent();
    {
        auto client = depot ({ "install", "--quiet", "1002", "1003", "1004" }, "killed");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return holds (files[0]) && partOf (files[1]).getSize() >= size / 2; }, 60000))
            << client->output();
        client->sendSignal (SIGKILL);
        EXPECT_EQ (client->waitForExit (10000), -SIGKILL);
    }
    EXPECT_FALSE (files[2].target.exists());

    // What is left, in its order, for whichever program runs next.
    const auto listed = run ({ "queue" }, "listed");
    const auto second = listed.indexOf ("1. "), third = listed.indexOf ("2. ");
    EXPECT_TRUE (second >= 0 && listed.substring (second).upToFirstOccurrenceOf ("\n", false, false).endsWith ("(1003): install, waiting")) << listed;
    EXPECT_TRUE (third >= 0 && listed.substring (third).upToFirstOccurrenceOf ("\n", false, false).endsWith ("(1004): install, waiting")) << listed;
    EXPECT_FALSE (listed.contains ("(1002)")) << "the finished one is not kept";

    // While the window or another depot holds the queue, depot shows it as it stands, says
    // who runs it, and changes nothing.
    for (const auto* holder : { "Solvi Depot", "depot" })
    {
        Solvi::SingleInstanceLock other ("Solvi_Depot");
        ASSERT_TRUE (other.tryEnter (holder));
        const auto shown = run ({ "queue" }, (std::string ("shown-by-") + holder).c_str());
        EXPECT_TRUE (shown.contains (juce::String (holder) + " is running this queue; change it there.") && shown.contains ("(1004): install, waiting"))
            << shown;
        const auto refused = run ({ "queue", "--move", "1004", "--to", "1" }, (std::string ("refused-by-") + holder).c_str(), 1);
        EXPECT_TRUE (refused.contains (juce::String (holder) == "depot" ? "Another depot is running" : "Solvi Depot is running")) << refused;
        other.exit();
    }

    // The last one first: the next run asks for its files first.
    const auto moved = run ({ "queue", "--move", "1004", "--to", "1" }, "moved");
    EXPECT_TRUE (moved.fromFirstOccurrenceOf ("1. ", false, false).upToFirstOccurrenceOf ("\n", false, false).endsWith ("(1004): install, waiting"))
        << moved;
    EXPECT_TRUE (run ({ "queue", "--move", "1002", "--to", "1" }, "not-queued", 2).contains ("is not in the queue"));

    ASSERT_TRUE (server->clearFaults());
    offerFileList();
    const auto requestsBefore = server->requests().size();
    run ({ "resume", "--quiet" }, "resumed");

    for (const auto& file : files)
        EXPECT_TRUE (holds (file));
    EXPECT_LT (bodyBytesSent() - before, 3 * size * 11 / 10) << "the part of the second was taken up, not fetched again";
    EXPECT_EQ (firstRequestFor (files[0], requestsBefore), -1);
    EXPECT_LT (firstRequestFor (files[2], requestsBefore), firstRequestFor (files[1], requestsBefore)) << "in the new order";
    EXPECT_TRUE (run ({ "queue" }, "emptied").contains ("The queue is empty."));
}

TEST_F (StoredQueueRunTest, APausedDownloadKeepsItsPartAndItsPlaceAndWaitsUntilItIsResumedByName)
{
    const auto files = offerThree (4000000);
    {
        auto client = depot ({ "install", "--quiet", "1002", "1003" }, "killed");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return partOf (files[0]).getSize() >= size / 4; }, 60000)) << client->output();
        client->sendSignal (SIGKILL);
        EXPECT_EQ (client->waitForExit (10000), -SIGKILL);
    }
    const auto kept = partOf (files[0]).getSize();

    EXPECT_TRUE (run ({ "pause", "1002" }, "paused").contains (": Paused"));
    const auto listed = run ({ "queue" }, "listed");
    EXPECT_TRUE (listed.contains ("1. ") && listed.contains ("(1002): install, paused") && listed.contains ("(1003): install, waiting")) << listed;

    // Running the queue leaves the paused product alone and finishes the other.
    ASSERT_TRUE (server->clearFaults());
    offerFileList();
    const auto askedBefore = requestsFor (files[0].address);
    run ({ "resume", "--quiet" }, "without-it");
    EXPECT_TRUE (holds (files[1]));
    EXPECT_EQ (requestsFor (files[0].address), askedBefore) << "nobody asked for the paused file";
    EXPECT_EQ (partOf (files[0]).getSize(), kept);
    EXPECT_TRUE (run ({ "queue" }, "still-paused").contains ("(1002): install, paused"));

    const auto before = bodyBytesSent();
    run ({ "resume", "--quiet", "1002" }, "by-name");
    EXPECT_TRUE (holds (files[0]));
    EXPECT_LE (bodyBytesSent() - before, size - kept + otherBytes);
}

TEST_F (StoredQueueRunTest, WhatAClosedWindowLeftTheNextOneContinuesButNotWhatThePersonCancelled)
{
    const auto files = offerThree (4000000);
    manager->getProduct (1002).installState = ProductManager::notInstalled;
    manager->getProduct (1003).installState = ProductManager::notInstalled;
    manager->download (1002, false);
    manager->download (1003, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return partOf (files[0]).getSize() >= size / 4; }, 60000));
    manager->cancelDownload (1003, false);
    manager->stopKeepingStoredQueue ("stopped: Solvi Depot was closed");
    waitForEnds ({ 1002, 1003 });
    stopManager();

    ASSERT_TRUE (server->clearFaults());
    offerFileList();
    const auto requestsBefore = server->requests().size();
    manager = std::make_unique<ProductManager> (*login, settings);
    manager->setShowNotifications (false);
    manager->addListener (&events);
    events.recordActionTexts (manager->getEvents());
    manager->setResumesStoredQueue (true);
    manager->refreshProducts();
    waitForEnds ({ 1002 }, 120000);
    EXPECT_TRUE (events.has ("flash:finished:1002"));
    EXPECT_TRUE (holds (files[0]));
    EXPECT_EQ (firstRequestFor (files[1], requestsBefore), -1) << "the cancelled download stays cancelled";
    EXPECT_TRUE (manager->getStoredQueue().getEntries().empty());
}
} // namespace
