// SPDX-License-Identifier: GPL-3.0-or-later
#include "MinidumpFixture.h"

#include "modules/CrashReports/CrashReporter.h"
#include "network/NetworkFixture.h"
#include "support/Sandbox.h"

#include <cstdlib>
#include <optional>

namespace Solvi::test
{
namespace
{
    // In milliseconds, the unit of the dump times; 3600 * 1000 still fits an int before it is
    // widened.
    constexpr juce::int64 hour = 3600 * 1000;
} // namespace

// Each test puts dumps with chosen ages and versions into `folder`, runs a reporter against the
// local test server and compares uploads() before and after, so requests counted earlier do not
// matter. TMPDIR leads to a folder inside the sandbox, which lets a test count the archives a pass
// leaves behind.
class CrashUploadTest : public NetworkTest
{
protected:
    struct Result
    {
        bool ok = false;
        juce::int64 newest = 0;
    };

    void SetUp() override
    {
        NetworkTest::SetUp();
        // Read once, so that the ages of a test's dumps stay exact relative to each other however
        // long the test takes.
        now = juce::Time::currentTimeMillis();
        temporary = sandbox.root().getChildFile ("tmp");
        ASSERT_TRUE (temporary.createDirectory());
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    }

    // The environment belongs to the whole process; without this, later tests would inherit a path
    // into this test's sandbox.
    void TearDown() override { ::unsetenv ("TMPDIR"); }

    /** Runs one upload pass over `folder` and returns what the callback reported. */
    std::optional<Result> runPass (juce::int64 lastUpload, int userId = 999999)
    {
        // Declared before the reporter, so it is destroyed after it and the callback's reference
        // stays valid for the reporter's whole life.
        std::optional<Result> result;
        CrashReporter reporter;
        reporter.setup ("depot", "Solvi Depot", "3.0.23", folder, userId, server->contentUrl() + "/crash/");
        reporter.startUpload (10, lastUpload, [&result] (bool ok, juce::int64 newest) { result = Result { ok, newest }; });
        // The result arrives through the message loop, so waiting without pumping would never see
        // it. After 30 s the optional stays empty, which callers catch with has_value().
        pumpMessagesUntil ([&result] { return result.has_value(); }, 30000);
        return result;
    }

    // Falls back to 0 because the path has no entry until it is first requested.
    static int uploads() { return server->stats()["requests"].value ("/crash/", 0); }

    Sandbox sandbox;
    // Must follow `sandbox`, since members are initialised in order of declaration. The folder
    // itself is not created here; one test relies on it being absent.
    juce::File folder = sandbox.root().getChildFile ("crashes");
    juce::File temporary;
    juce::int64 now = 0;
};

TEST_F (CrashUploadTest, SendsDumpsOfThisVersionNewerThanTheLastUpload)
{
    // The bound is exclusive: old.dmp lies an hour before it and at.dmp exactly on it, and neither
    // is sent.
    const auto lastUpload = now - 10 * hour;
    writeDump (folder.getChildFile ("old.dmp"), makeMinidump (3, 0, 23), lastUpload - hour);
    writeDump (folder.getChildFile ("at.dmp"), makeMinidump (3, 0, 23), lastUpload);
    writeDump (folder.getChildFile ("new1.dmp"), makeMinidump (3, 0, 23), now - 2 * hour);
    writeDump (folder.getChildFile ("new2.dmp"), makeMinidump (3, 0, 23), now - 3 * hour);
    // The most recent dump of all, so a pass that ignored the version would report its time as
    // `newest` instead of that of new1.dmp.
    writeDump (folder.getChildFile ("other.dmp"), makeMinidump (3, 0, 24), now - hour);
    // 3 << 16 packs major 3 and minor 0, and 23 << 16 puts build 23 in the high word, so both
    // modules read as 3.0.23. findDumps() lists such a file once per module, yet it must be
    // uploaded only once.
    writeDump (folder.getChildFile ("twice.dmp"),
               makeMinidump ({ { "/a", 3 << 16, 23 << 16 }, { "/b", 3 << 16, 23 << 16 } }), now - 4 * hour);
    const auto before = uploads();

    const auto result = runPass (lastUpload);
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok);
    // Compared with the time read back from the file, since a file system may store it more
    // coarsely than it was set.
    EXPECT_EQ (result->newest, folder.getChildFile ("new1.dmp").getLastModificationTime().toMilliseconds());
    EXPECT_EQ (uploads() - before, 3) << "new1, new2 and twice (once, though it has two modules of the version)";
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "archives are deleted";
}

TEST_F (CrashUploadTest, ARefusedUploadKeepsTheTimeAndStopsThePass)
{
    // Only a JSON object whose "status" is "success" counts.
    const nlohmann::json replies[] = { { { "statuses", { 201 } }, { "body", R"({"status": "failed"})" } },
                                       { { "statuses", { 201 } }, { "body", R"({"status": "success")" } },
                                       { { "statuses", { 201 } }, { "body", R"(["success"])" } },
                                       { { "statuses", { 500 } }, { "body", "not json" } },
                                       { { "resetAfterBytes", 0 } } };
    const auto lastUpload = now - 10 * hour;
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - 2 * hour);
    writeDump (folder.getChildFile ("b.dmp"), makeMinidump (3, 0, 23), now - hour);

    // A copy, because the path and the count are added to the rule below. Both dumps stay in the
    // folder, so each reply meets the same two candidates.
    for (auto rule : replies)
    {
        SCOPED_TRACE (rule.dump());
        ASSERT_TRUE (server->clearFaults());
        rule["path"] = "/crash/";
        // Only the first request gets the bad reply. A pass that carried on to the second dump
        // would raise the count to 2.
        rule["times"] = 1;
        ASSERT_TRUE (server->addFault (rule));
        const auto before = uploads();

        const auto result = runPass (lastUpload);
        ASSERT_TRUE (result.has_value());
        EXPECT_FALSE (result->ok);
        EXPECT_EQ (result->newest, lastUpload);
        EXPECT_EQ (uploads() - before, 1) << "the dump after the failed one waits for the next start";
        EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (CrashUploadTest, WithoutAUserIdNothingIsSent)
{
    const auto lastUpload = now - 10 * hour;
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - hour);
    const auto before = uploads();

    // Id 0 stands for no user. With a dump waiting this is a failure, whereas a pass with nothing
    // to send succeeds even with id 0.
    const auto result = runPass (lastUpload, 0);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->newest, lastUpload);
    EXPECT_EQ (uploads(), before);
}

TEST_F (CrashUploadTest, ANameTakenFirstInTheSharedTemporaryFolderStopsNothing)
{
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - hour);
    // Another user's dangling link where an archive of that name would go.
    ASSERT_TRUE (sandbox.root().getChildFile ("elsewhere").createSymbolicLink (temporary.getChildFile ("a.zip"), true));
    const auto before = uploads();

    // With 0 as the last upload, a.dmp counts as new.
    const auto result = runPass (0);
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok);
    EXPECT_EQ (uploads(), before + 1);
    EXPECT_FALSE (sandbox.root().getChildFile ("elsewhere").exists()) << "nothing written through the link";
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the link is left";
}

TEST_F (CrashUploadTest, AnArchiveThatCannotBeCreatedFailsThePass)
{
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - hour);
    ::setenv ("TMPDIR", sandbox.root().getChildFile ("missing").getFullPathName().toRawUTF8(), 1);
    const auto before = uploads();

    const auto result = runPass (0);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (result->ok);
    // The time passed in comes back unchanged, so the dump still counts as new in a later pass.
    EXPECT_EQ (result->newest, 0);
    EXPECT_EQ (uploads(), before);
}

TEST_F (CrashUploadTest, NothingToSendIsASuccessWithTheSameTime)
{
    // No folder at all, then only dumps that are old, of another version or not dumps.
    for (int round = 0; round < 2; ++round)
    {
        const auto before = uploads();
        // The first round has a valid id but no folder; the second has files but id 0, which does
        // no harm as long as no dump qualifies.
        const auto result = runPass (12345, round == 0 ? 999999 : 0);
        ASSERT_TRUE (result.has_value());
        EXPECT_TRUE (result->ok);
        EXPECT_EQ (result->newest, 12345);
        EXPECT_EQ (uploads(), before);

        // Written for the second round. This one is dated exactly at the last upload; the next two
        // are dated now, so only their version or unreadable content rules them out.
        writeDump (folder.getChildFile ("old.dmp"), makeMinidump (3, 0, 23), 12345);
        writeDump (folder.getChildFile ("other.dmp"), makeMinidump (2, 9, 1), now);
        writeDump (folder.getChildFile ("junk.dmp"), { 'M', 'D', 'M', 'P', 1, 2, 3 }, now);
    }
}

TEST_F (CrashUploadTest, ADestroyedReporterNeverCallsBack)
{
    // The reply is held back, so that the pass is still running once the server has the
    // request; from then on the message loop does not run, so the result the pass posts
    // as it ends is still waiting when the reporter goes.
    ASSERT_TRUE (server->addFault ({ { "path", "/crash/" }, { "delayMs", 300 }, { "times", 1 } }));
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - hour);
    const auto before = uploads();
    // Lives outside the reporter's block, so a late callback would still write to a valid variable
    // and be noticed.
    bool called = false;
    {
        CrashReporter reporter;
        reporter.setup ("depot", "Solvi Depot", "3.0.23", folder, 999999, server->contentUrl() + "/crash/");
        reporter.startUpload (10, 0, [&called] (bool, juce::int64) { called = true; });
        ASSERT_TRUE (pumpMessagesUntil ([before] { return uploads() > before; }, 10000));
        // Sleeps instead of pumping, for at most about 10 s; pumping here would deliver the result
        // before the reporter is destroyed.
        for (int waited = 0; reporter.isUploading() && waited < 10000; waited += 10)
            juce::Thread::sleep (10);
        ASSERT_FALSE (reporter.isUploading()) << "the pass ended";
    }

    // Messages run in order: once one posted now has run, the reporter's result has had its turn.
    bool later = false;
    juce::MessageManager::callAsync ([&later] { later = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&later] { return later; }, 5000));
    EXPECT_FALSE (called);
}

TEST_F (CrashUploadTest, StoppingEndsAnUploadThatWaitsForTheServer)
{
    // Far longer than the 4 s allowed below, so the reply cannot be what ends the upload.
    ASSERT_TRUE (server->addFault ({ { "path", "/crash/" }, { "delayMs", 20000 }, { "times", 1 } }));
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), now - hour);
    const auto before = uploads();

    // Held by pointer so that the destructor can be run and timed on its own.
    auto reporter = std::make_unique<CrashReporter>();
    reporter->setup ("depot", "Solvi Depot", "3.0.23", folder, 999999, server->contentUrl() + "/crash/");
    reporter->startUpload (10, 0, [] (bool, juce::int64) {});
    // Once the server has counted the request, the upload is under way and waiting for the delayed
    // reply.
    ASSERT_TRUE (pumpMessagesUntil ([before] { return uploads() > before; }, 10000));

    // Waiting for the reply would take the full 5 s and then kill the thread.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    reporter.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 4000.0);
}
} // namespace Solvi::test
