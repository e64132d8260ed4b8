// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "products/DownloadJob.h"
#include "products/PartFiles.h"
#include "products/ProductFixture.h"
#include "support/ChildProcess.h"

#include <sys/resource.h>

#include <csignal>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

// Runs product downloads against a test server that can be told to misbehave, then checks the
// files on disk, the recorded events and the log. A test calls startOver() before it starts work,
// so that no fault, file, install state or event of an earlier case counts; it then adds its
// faults and queues the products. Jobs report through the message loop, so tests pump messages
// until an end event arrives and check only afterwards. Some cases at the end hold the loop still
// on purpose, to see a job give up waiting for it.
class DownloadJobTest : public test::ProductTest
{
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        // Both products need their file lists before a test begins: filesCorrect() and
        // expectNoPartialFiles() loop over them, and with an empty list their per-file checks
        // would pass without looking at anything.
        loadFileLists ({ 1001, 1002 });
    }

    /** Empties the family's library and marks the products not installed. */
    void startOver()
    {
        // The faults go first, so that a rule of the previous case can not reach the next one. A
        // fatal assertion leaves only the function it stands in, and needs that function to return
        // void.
        ASSERT_TRUE (server->clearFaults());
        libraryFolder ("Zorvan").deleteRecursively();
        libraryFolder ("Zorvan").createDirectory();
        for (const auto id : { 1001, 1002 })
        {
            // The folder was emptied behind the manager's back, so its own record has to be
            // brought in line. The entries keep their path, size and checksum; only what was known
            // about the local copies is dropped.
            auto& p = manager->getProduct (id);
            p.installState = ProductManager::notInstalled;
            for (auto& f : p.files)
                f.ok = false, f.localSize = 0;
        }
        // Without this, has() could be satisfied by an event of the previous case in the same
        // loop.
        events.clear();
    }

    // Judges by the bytes on disk alone and ignores the manager's own ok and localSize, so a wrong
    // record can not hide a wrong file. A missing file counts as wrong.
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
        // The scan goes into subfolders and takes hidden files too. It has to, as the name of a
        // part begins with a dot: long.bin is written as .long.bin.part.
        for (const auto& entry : juce::RangedDirectoryIterator (libraryFolder ("Zorvan"), true, "*", juce::File::findFiles))
            EXPECT_FALSE (entry.getFile().getFileName().endsWith (".part")) << entry.getFile().getFullPathName();

        for (const auto& entry : manager->getProduct (id).files)
        {
            const auto file = manager->resolveServerPath (entry.path);
            // A missing file is accepted, because after a failed download none may have arrived.
            // Where the files must be there, filesCorrect() is the check to use.
            if (! file.existsAsFile())
                continue;
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            EXPECT_EQ ((juce::int64) bytes.getSize(), entry.size) << entry.path;
            EXPECT_EQ (Crc32c::of (bytes.getData(), bytes.getSize()), entry.checksum) << entry.path;
        }
    }

    // The whole error text as the user gets it, with the name in double quotes. Tests compare it
    // with the complete list of errors, so a second message would fail them too.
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

    // A rule with a list of statuses or a times count runs out, and the download then recovers.
    // The last rule has neither, so every attempt gets a corrupt body and the job must fail.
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
        // The prefix limits the fault to the product's files. The file list is asked for under
        // /products/urls/ and still arrives unharmed.
        rule["prefix"] = "/content/1001/";
        ASSERT_TRUE (server->addFault (rule));

        downloadAndWait (1001, { 1001 });
        // Checked for both outcomes: a job that gives up must clear away its parts just as one
        // that succeeds.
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
            // Exactly one end may be reported, so the absence of the finished event matters as
            // much as the cancel event.
            EXPECT_TRUE (events.has ("flash:cancel:1001"));
            EXPECT_FALSE (events.has ("flash:finished:1001"));
            EXPECT_EQ (events.errors, juce::StringArray (failedText (1001)));
        }
    }
}

TEST_F (DownloadJobTest, Status403EndsTheAttemptsWhile404And503AreRetried)
{
    // Each status is given twice and then the rule is used up. A client that asks a third time
    // gets the file, so success shows that the status was retried.
    const std::pair<int, bool> cases[] = { { 404, true }, { 503, true }, { 403, false } };

    for (const auto& [status, succeeds] : cases)
    {
        SCOPED_TRACE (status);
        startOver();
        ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "statuses", { status, status } } }));

        // Marks the end of the log, so that only lines written by this case are counted.
        const auto mark = logSize();
        downloadAndWait (1001, { 1001 });

        // One attempt in all three cases: 404 and 503 are retried for the single file within the
        // attempt, while 403 ends the job without starting another.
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
    // Name, size and checksum are those of a real file, so the empty urls object is the only thing
    // wrong with the list.
    const nlohmann::json list = { { "files", { { { "NAME", entry.path.toStdString() }, { "SIZE", entry.size }, { "CRC32C", entry.checksum } } } },
                                  { "total_length", entry.size },
                                  { "urls", nlohmann::json::object() } };
    // The fault stands in for the list's own address and answers with the body above, so the job
    // works from this list instead of the usual one.
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1002/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    const auto mark = logSize();
    downloadAndWait (1002, { 1002 });
    EXPECT_EQ (countLogLines (mark, "Download Attempt"), 5);
    // One file without an address, looked for in each of five attempts, gives five lines.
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
    // Both are queued before any message is pumped, so the second is still waiting when the first
    // fails.
    EXPECT_EQ (manager->getQueueSize(), 2);
    waitForEnds ({ 1001, 1002 });
    // Keeps the loop running after both ends, so that a second permission message, if one were
    // posted late, would still be counted.
    pumpMessagesFor (300);

    EXPECT_EQ (events.countStartingWith ("permission_error:"), 1);
    const auto folder = libraryFolder ("Zorvan").getFullPathName();
    // The message names the first product only, since the second never got as far as writing. The
    // event joins its kind, the folder and the text with colons.
    EXPECT_TRUE (events.messages.contains ("permission_error:" + folder + ":Failed to download *" + manager->getProduct (1001).name
                                           + "*.\n\nSolvi Depot can not create files in *" + folder
                                           + "*.\n\nEnsure you have write access to this folder and try again."));
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    EXPECT_TRUE (events.has ("flash:cancel:1002"));
    // The permission message takes the place of the usual failure text; the user must not get
    // both.
    EXPECT_TRUE (events.errors.isEmpty());
}

TEST_F (DownloadJobTest, AWriteRefusedForAnotherReasonThanAFullDiskTakesTheWriteErrorPathAndLeavesNoPartialFile)
{
    startOver();

    // A file-size limit makes writes fail with EFBIG once the download is under way: the
    // disk has room, so nothing waits for it (a full disk is FullDiskTest's).
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. It is ignored before the limit is lowered, so that a
    // write past the limit returns an error to the job instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, to 8000 bytes. Keeping the hard limit lets an unprivileged
    // process raise the soft one again afterwards.
    const rlimit limit { 8000, saved.rlim_max };
    ::setrlimit (RLIMIT_FSIZE, &limit);

    manager->download (1001, false);
    waitForEnds ({ 1001 });

    // The signal setting and the limit hold for the whole process, so both are put back before
    // anything else writes a large file.
    std::signal (SIGXFSZ, previousHandler);
    ::setrlimit (RLIMIT_FSIZE, &saved);

    EXPECT_EQ (events.countStartingWith ("permission_error:"), 1);
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    // Not paused means that the job has ended, rather than waiting for room as with a full disk.
    EXPECT_FALSE (manager->isPaused (1001));
    expectNoPartialFiles (1001);
}

TEST_F (DownloadJobTest, CancellingAFirstInstallationRemovesItsFiles)
{
    startOver();
    // Slows the bodies to 20000 bytes a second, so that the cancellation arrives while the
    // download is still running.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 20000 } }));

    manager->download (1001, false);
    // Used twice: first to wait until there is a finished file to remove, then to prove that none
    // is left.
    const auto firstFile = [this]
    {
        for (const auto& entry : manager->getProduct (1001).files)
            if (manager->resolveServerPath (entry.path).existsAsFile())
                return true;
        return false;
    };
    ASSERT_TRUE (pumpMessagesUntil (firstFile, 30000));

    manager->cancelDownload (1001, true);
    // The files are removed after the call has returned, so the test waits for the delete event
    // before it looks at the disk.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1001"); }, 20000));
    EXPECT_TRUE (events.has ("flash:cancel:1001"));
    EXPECT_FALSE (firstFile());
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::notInstalled);
}

TEST_F (DownloadJobTest, HostileCatalogPathsTouchNothingOutsideTheLibrary)
{
    startOver();

    // A victim where each hostile path would land. The served bytes match the list's
    // checksum, so an escape would not fail on its content: it would overwrite a victim.
    const auto landing = sandbox->home().getChildFile ("escape.bin"), absolute = sandbox->root().getChildFile ("absolute.bin");
    for (const auto& victim : { landing, absolute })
        ASSERT_TRUE (victim.replaceWithText ("keep me"));
    // Taken after the victims are written, so they count as known and only files that appear later
    // are examined at the end.
    const auto before = filesOutside (libraryFolder ("Zorvan"));

    const auto blobUrl = server->contentUrl() + blobPath (64);
    // The blob is fetched once here to learn its checksum, which makes the hostile entries valid
    // in everything but their paths.
    const auto blob = test::httpsRequest (blobUrl, server->caFile()).body;
    ASSERT_EQ (blob.size(), 64u);
    const auto crc = Crc32c::of (blob.data(), blob.size());

    nlohmann::json files = nlohmann::json::array();
    // Two paths climb out of the library, one is absolute and one climbs out of the temporary
    // folder. The second goes into a and then up three levels, which ends at the same place as the
    // first, two levels up.
    for (const auto& name : { juce::String ("$zorvan$/../../escape.bin"), juce::String ("$zorvan$/a/../../../escape.bin"),
                              absolute.getFullPathName(), juce::String ("$tmp$/../escape.bin") })
        files.push_back ({ { "NAME", name.toStdString() }, { "SIZE", 64 }, { "CRC32C", crc } });
    // Addresses are looked up by checksum. All four entries have the same one, so a single address
    // serves them, and the total is 4 times 64, or 256.
    const nlohmann::json list = { { "files", files }, { "total_length", 256 }, { "urls", { { std::to_string (crc), blobUrl } } } };
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1002/" }, { "statuses", { 201 } }, { "body", list.dump() } }));

    const auto mark = logSize();
    downloadAndWait (1002, { 1002 });
    EXPECT_TRUE (events.has ("flash:cancel:1002"));
    // At least one refusal for each of the four paths. Only a lower bound is checked, as a further
    // attempt may refuse them again.
    EXPECT_GE (countLogLines (mark, "Refused path outside its folder"), 4);
    // This is where the path through the temporary folder would land if that folder were /tmp.
    EXPECT_FALSE (juce::File ("/escape.bin").exists());

    // The delete list and an uninstall refuse the same paths.
    manager->getProduct (1002).installState = ProductManager::outdated;
    ASSERT_TRUE (manager->deleteProduct (1002));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:delete:1002"); }, 20000));

    // Last in the list, a path that is the library's own: its deletion tells that the
    // list has been worked through.
    const auto victim = sandbox->home().getChildFile ("victim.txt"), outside = sandbox->root().getChildFile ("victim.txt");
    const auto ownFile = libraryFolder ("Zorvan").getChildFile ("retired.txt");
    for (const auto& file : { victim, outside, ownFile })
        ASSERT_TRUE (file.replaceWithText ("keep me"));

    manager->reset();
    // The third path leaves the library, enters a folder by name and climbs two levels. It ends
    // two levels above the library, at the same victim as the first, though it names a library
    // folder on the way.
    const nlohmann::json owned = { { "families", { "zorvan" } },
                                   { "familyNames", { { "zorvan", "Zorvan" } } },
                                   { "delete-list", { "$zorvan$/../../victim.txt", outside.getFullPathName().toStdString(),
                                                      "$zorvan$/../Zorvan library/../../victim.txt", "$zorvan$/retired.txt" } } };
    manager->processOwnedProducts (owned.dump());
    EXPECT_TRUE (pumpMessagesUntil ([&ownFile] { return ! ownFile.exists(); }, 20000)) << "the library's own file is deleted";

    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    for (const auto& file : { landing, absolute })
        EXPECT_EQ (file.loadFileAsString(), "keep me") << file.getFullPathName();

    for (const auto& [path, size] : filesOutside (libraryFolder ("Zorvan")))
    {
        // Other new files outside the library are allowed, since the program may write its own
        // there. Only names that belong to the hostile paths count as an escape.
        if (before.count (path) == 0)
        {
            EXPECT_FALSE (path.contains ("escape") || path.contains ("absolute")) << path;
        }
    }
}

TEST_F (DownloadJobTest, AnOlderFileStaysWholeWhateverBreaksItsUpdateAndARestartFinishesIt)
{
    startOver();
    // The text contains the path, so each file has its own content and a mix-up between two files
    // would show.
    const auto older = [this] (const product::Filesystem::File& entry) { return "older " + entry.path; };
    const auto writeOlderFiles = [&]
    {
        // create() also makes the parent folders, which startOver() has removed with everything
        // else in the library.
        for (const auto& entry : manager->getProduct (1001).files)
            ASSERT_TRUE (manager->resolveServerPath (entry.path).create()
                         && manager->resolveServerPath (entry.path).replaceWithText (older (entry)));
    };
    const auto olderFilesKept = [&]
    {
        for (const auto& entry : manager->getProduct (1001).files)
            EXPECT_EQ (manager->resolveServerPath (entry.path).loadFileAsString(), older (entry)) << entry.path;
    };
    const auto partsLeft = [this]
    {
        int n = 0;
        // A running client may rename or remove a part between the listing and this line, so each
        // one is looked at again before it is counted.
        for (const auto& entry : juce::RangedDirectoryIterator (libraryFolder ("Zorvan"), true, ".*.part", juce::File::findFiles))
            n += entry.getFile().exists() ? 1 : 0;
        return n;
    };

    // A body cut short keeps its part, to be continued; a wrong one is thrown away.
    const struct
    {
        const char* name;
        nlohmann::json rule;
        bool partsKept;
    } inProcess[] = {
        { "reset in the middle", { { "prefix", "/content/1001/" }, { "resetAfterBytes", 10 } }, true },
        { "wrong checksum", { { "prefix", "/content/1001/" }, { "corruptAt", 5 } }, false },
    };
    // Neither rule runs out, so all attempts fail and the job ends with a cancel. The older files
    // must survive both ways of failing; only the fate of the parts differs.
    for (const auto& c : inProcess)
    {
        SCOPED_TRACE (c.name);
        startOver();
        // Must follow startOver(), which empties the library.
        writeOlderFiles();
        ASSERT_TRUE (server->addFault (c.rule));
        downloadAndWait (1001, { 1001 });
        EXPECT_TRUE (events.has ("flash:cancel:1001"));
        olderFilesKept();
        // Compares in both directions: a part missing after the reset fails, and so does one left
        // after the wrong checksum.
        EXPECT_EQ (partsLeft() > 0, c.partsKept);
    }

    // Killed in the middle: a client process of its own, which dies as in a crash.
    SCOPED_TRACE ("killed in the middle");
    startOver();
    writeOlderFiles();
    // At 2000 bytes a second a part stays on disk long enough to be seen and the client killed
    // while it is writing.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 2000 } }));

    auto environment = sandbox->environment();
    environment["TMPDIR"] = sandbox->root().getChildFile ("tmp").getFullPathName().toStdString();
    sandbox->root().getChildFile ("tmp").createDirectory();
    // Starts the command-line client on product 1001 in the sandbox's environment. The caller
    // holds the returned object for as long as it needs the process or its output.
    const auto depot = [&] (const char* command)
    {
        return std::make_unique<test::ChildProcess> (std::vector<std::string> { test::binary ("depot"), command, "--quiet", "1001" },
                                                     environment, sandbox->root().getChildFile (juce::String ("depot ") + command));
    };

    {
        auto client = depot ("install");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return partsLeft() > 0; }, 30000)) << client->output();
        // SIGKILL can not be caught, so the client gets no chance to tidy up, just as in a crash.
        client->sendSignal (SIGKILL);
        // Death by a signal is reported as the negative signal number, here -9.
        EXPECT_EQ (client->waitForExit (10000), -SIGKILL);
    }
    olderFilesKept();
    ASSERT_GT (partsLeft(), 0) << "the killed client left its parts";

    ASSERT_TRUE (server->clearFaults());
    const auto checked = depot ("verify");
    // Only the end of the check matters, not its exit code, as the files on disk are still the
    // older ones.
    ASSERT_TRUE (checked->waitForExit (60000).has_value());
    EXPECT_GT (partsLeft(), 0) << "a check keeps what a killed download left, to be continued";

    const auto restarted = depot ("install");
    // With the faults cleared, this run has to finish the update: the right files in place of the
    // older ones, and the parts used up.
    EXPECT_EQ (restarted->waitForExit (120000), 0) << restarted->output();
    EXPECT_TRUE (filesCorrect (1001));
    EXPECT_EQ (partsLeft(), 0);
}

TEST_F (DownloadJobTest, ABodyLongerThanItsListedSizeStopsThere)
{
    startOver();
    constexpr int listed = 1000;
    const auto address = server->contentUrl() + blobPath (4000000);
    // The address is found through the checksum, so the 7 in the entry and the key in urls must
    // agree.
    const nlohmann::json list = { { "files", { { { "NAME", "$zorvan$/long.bin" }, { "SIZE", listed }, { "CRC32C", 7 } } } },
                                  { "total_length", listed },
                                  { "urls", { { "7", address } } } };
    ASSERT_TRUE (server->addFault ({ { "path", "/products/urls/3.0.23/linux/1002/" }, { "statuses", { 201 } }, { "body", list.dump() } }));
    // 4000000 bytes at 400000 a second take ten seconds, so a part growing past 1000 bytes would
    // be noticed while the body is still arriving.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (4000000) }, { "bytesPerSecond", 400000 } }));

    const auto part = libraryFolder ("Zorvan").getChildFile (".long.bin.part");
    const auto mark = logSize();
    manager->download (1002, false);

    // However long the server goes on, no more than the listed size reaches the disk.
    juce::int64 largest = 0;
    const auto ended = [this] { return events.countStartingWith ("flash:cancel:1002") + events.countStartingWith ("flash:finished:1002") > 0; };
    // Remembers the largest size seen, because the part may be gone by the time the job ends. A
    // part that does not exist counts as 0, and the wait stops at once when the limit is passed.
    pumpMessagesUntil ([&] { largest = juce::jmax (largest, part.getSize()); return ended() || largest > listed; }, 120000);
    EXPECT_LE (largest, listed);
    EXPECT_TRUE (ended());
    // The log is searched for the address without its query, so the text is cut at the first
    // question mark.
    EXPECT_GT (countLogLines (mark, "wrong size: " + juce::String (address).upToFirstOccurrenceOf ("?", false, false)), 0);
    waitForEnds ({ 1002 });
}

TEST_F (DownloadJobTest, APartInTheWayIsReplacedAndNeverFollowed)
{
    startOver();
    const auto victim = sandbox->root().getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    // Links where the bodies are about to be written, as a stale part or another user could leave them.
    for (const auto& entry : manager->getProduct (1002).files)
    {
        const auto part = partFileFor (manager->resolveServerPath (entry.path));
        // The folder has to exist before a link can be placed in it; startOver() has left the
        // library empty.
        ASSERT_TRUE (part.getParentDirectory().createDirectory());
        // The call is made on the target and the argument is the link to create. A body written
        // through the link would overwrite the victim.
        ASSERT_TRUE (victim.createSymbolicLink (part, true));
    }

    downloadAndWait (1002, { 1002 });
    EXPECT_TRUE (events.has ("flash:finished:1002"));
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    // Needed beside filesCorrect(), which reads through links and would accept a link to the right
    // bytes.
    for (const auto& entry : manager->getProduct (1002).files)
        EXPECT_FALSE (manager->resolveServerPath (entry.path).isSymbolicLink()) << entry.path;
    EXPECT_TRUE (filesCorrect (1002));
    expectNoPartialFiles (1002);
}

TEST_F (DownloadJobTest, AMalformedFileListLeavesAnInstalledProductInstalled)
{
    startOver();
    downloadAndWait (1002, { 1002 });
    waitIdle (1002);
    auto& product = manager->getProduct (1002);
    ASSERT_EQ (product.installState, ProductManager::installed);
    // The count before the bad list arrives, to show later that the list was refused as a whole.
    const auto files = product.files.size();

    // A list whose second entry has a size of the wrong type, from a broken server or cache.
    const nlohmann::json broken = { { "files", { { { "NAME", "$zorvan$/a.bin" }, { "SIZE", 1 }, { "CRC32C", 1 } },
                                                 { { "NAME", "$zorvan$/b.bin" }, { "SIZE", "large" }, { "CRC32C", 2 } } } },
                                    { "total_length", 2 } };
    manager->updateFileList (product, broken.dump());
    // The pending mark is also dropped when a list is refused, so this wait ends although nothing
    // is applied.
    ASSERT_TRUE (pumpMessagesUntil ([&product] { return ! product.fileListPending; }, 5000));
    EXPECT_EQ (product.files.size(), files);

    // The verification works from the list that was kept. Had the broken one been taken over even
    // in part, a.bin would be missing and the product would no longer count as installed.
    verifyAndWait (1002, false);
    EXPECT_EQ (product.installState, ProductManager::installed);
}
} // namespace

namespace
{
/** ERR lines written since `fromIndex` that start with `prefix`. */
int errLinesStartingWith (size_t fromIndex, const juce::String& prefix)
{
    const auto entries = Logging::getInstance()->getEntries();
    int n = 0;
    // The index comes from logSize(), so the count starts with the first line written after the
    // mark.
    for (auto i = fromIndex; i < entries.size(); ++i)
        n += entries[i].level == logError && entries[i].text.startsWith (prefix) ? 1 : 0;
    return n;
}

/** Waits for a product's failure reason to change from `previous`, without running the
    message loop, so that nothing posted to the message thread is applied meanwhile. */
bool failureReported (const ProductManager& manager, int id, const juce::String& previous, int timeoutMs)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        if (manager.getFailureReason (id) != previous)
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}
} // namespace

// Runs one table of failures, each with its own way to start the work and wait for its end, then
// applies the same two checks: one ERR line with name and reason, and the same reason kept by the
// manager.
TEST_F (DownloadJobTest, EveryFailedEndLogsOneErrLineNamingTheProductAndTheReason)
{
    const auto name1001 = manager->getProduct (1001).name;
    // Read before the cases run, so that the verification case can hand a good list to the manager
    // again.
    const auto list1002 = Metadata::fileListCacheFile (1002).loadFileAsString();
    const std::string urls1001 = "/products/urls/3.0.23/linux/1001/";

    struct Case
    {
        const char* name;
        int id;
        std::function<void()> act; // starts the work and waits for its end
        juce::String reason;       // how the reason begins
    };

    // Builds the action and does not run it. Rules and ids are captured by value, as the action is
    // called long after this call has returned. It adds the faults and queues all products before
    // pumping.
    const auto download = [this] (std::vector<nlohmann::json> rules, std::vector<int> ids)
    {
        return [this, rules, ids]
        {
            for (const auto& rule : rules)
                ASSERT_TRUE (server->addFault (rule));
            for (const auto id : ids)
                manager->download (id, false);
            ASSERT_TRUE (pumpMessagesUntil ([this, ids]
                                            {
                                                for (const auto id : ids)
                                                    if (events.countStartingWith ("flash:cancel:" + juce::String (id))
                                                            + events.countStartingWith ("flash:finished:" + juce::String (id)) == 0)
                                                        return false;
                                                // The end events alone are not enough: the queue
                                                // must be empty too, so that the next case does not
                                                // start on top of this one.
                                                return manager->getQueueSize() == 0;
                                            },
                                            60000));
        };
    };

    // The message thread is not run while these wait: what a job hands to it is not applied.
    const auto unappliedDownload = [this]
    {
        manager->download (1001, false);
        ASSERT_TRUE (failureReported (*manager, 1001, {}, 30000));
        // Messages run again only now, after the job has given up, so that its end event can be
        // delivered.
        waitForEnds ({ 1001 });
    };
    const auto unappliedVerification = [this, list1002]
    {
        // Product 1002 may still have a reason from the case before. Waiting for a change from
        // that text, and not just for any text, avoids taking the old failure for the new one.
        const auto previous = manager->getFailureReason (1002);
        // The list is handed over but stays pending, because the message thread that would apply
        // it is not running.
        ASSERT_TRUE (manager->updateFileList (manager->getProduct (1002), list1002));
        manager->verifyProduct (1002, false, false);
        ASSERT_TRUE (failureReported (*manager, 1002, previous, 30000));
        waitIdle (1002);
    };
    const auto reloadDuringTransfer = [this]
    {
        ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 5000 } }));
        manager->download (1001, false);
        // A first file in place: the transfers are under way.
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        {
                                            for (const auto& entry : manager->getProduct (1001).files)
                                                if (manager->resolveServerPath (entry.path).existsAsFile())
                                                    return true;
                                            return false;
                                        },
                                        30000));
        // Loads the catalog away from under a running job. The slow bodies make sure that files
        // are still to come at this moment.
        manager->reset();

        // The job reports as it goes, which may be a moment after the pool let go of it.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->getFailureReason (1001).isNotEmpty(); }, 20000));
    };

    // A reason is only the beginning of the expected text. The 503 answer has a JSON body whose
    // message, Too busy, must appear in brackets after the status. Where each body is corrupt, all
    // three files of 1001 are still wrong after the fifth attempt.
    const Case cases[] = {
        { "the list refused", 1001,
          download ({ { { "path", urls1001 }, { "statuses", { 503, 503, 503 } }, { "body", R"({"status":"error","message":"Too busy"})" } } }, { 1001 }),
          "the file list did not arrive: HTTP 503 (Too busy)" },
        { "the list cut off", 1001, download ({ { { "path", urls1001 }, { "resetAfterBytes", 20 } } }, { 1001 }),
          "the file list did not arrive" },
        { "the list not JSON", 1001, download ({ { { "path", urls1001 }, { "statuses", { 201 } }, { "body", "<html>busy</html>" } } }, { 1001 }),
          "the file list did not parse: not JSON" },
        { "the list malformed", 1001,
          download ({ { { "path", urls1001 }, { "statuses", { 201 } }, { "body", R"({"files":[{"NAME":"$zorvan$/a.bin"}]})" } } }, { 1001 }),
          "the file list did not apply" },
        { "the list never applied", 1001, unappliedDownload, "the file list was not applied within 300 ms" },
        { "a file refused", 1001, download ({ { { "prefix", "/content/1001/" }, { "statuses", { 403, 403 } } } }, { 1001 }),
          "the server refused a file (HTTP Error 403" },
        { "files wrong every time", 1001, download ({ { { "prefix", "/content/1001/" }, { "corruptAt", 10 } } }, { 1001 }),
          "3 files are still missing or wrong after 5 attempts" },
        { "stopped by the failure before it", 1002, [this, download]
          {
              // A file in place of the folder makes 1001 fail on writing. The case looks at 1002,
              // which is stopped without a failure of its own and must name 1001 as the cause.
              ASSERT_TRUE (libraryFolder ("Zorvan").getChildFile ("Expansions").replaceWithText ("in the way"));
              // The last pair of brackets runs the action that download() has just built, here
              // without any faults.
              download ({}, { 1001, 1002 })();
          },
          "stopped: the download of " + name1001 + " failed" },
        { "a verification whose list never applied", 1002, unappliedVerification,
          "not verified: the file list was not applied within 300 ms" },
        { "stopped by a reload of the catalog", 1001, reloadDuringTransfer, "stopped: the product list was loaded again" },
    };

    // Must be set before the first case: two of the expected reasons quote this limit, and it is
    // what ends the jobs whose list is never applied.
    manager->setFileListWaitLimit (300);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startOver();
        // A copy taken before the work starts, since the reload case resets the manager while it
        // runs.
        const auto name = manager->getProduct (c.id).name;
        const auto mark = logSize();

        c.act();

        // Exactly one line: a failure that is logged twice is as wrong as one that is not logged.
        EXPECT_EQ (errLinesStartingWith (mark, name + ": " + c.reason), 1);
        EXPECT_TRUE (manager->getFailureReason (c.id).startsWith (c.reason)) << manager->getFailureReason (c.id);
    }
}
