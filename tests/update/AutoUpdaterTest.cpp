// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/DocumentSignature.h"
#include "common/Sha256.h"
#include "diagnostics/Logging.h"
#include "network/NetworkFixture.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "products/ProductManager.h"
#include "support/Sandbox.h"
#include "update/AutoUpdater.h"
#include "update/InstallerFile.h"
#include "SolviVersion.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <optional>

namespace Solvi::test
{
namespace
{
/** Records in the sandboxed home how it was started: one line per argument, then the
    file it was started from, then that file's mode; and a copy of itself, read while it
    runs. */
constexpr const char* installerScript = "#!/bin/sh\n"
                                        "{ printf '%s\\n' \"$@\"; readlink \"$0\"; stat -L -c %a \"$0\"; } > \"$HOME/installer-ran.tmp\"\n"
                                        "cat \"$0\" > \"$HOME/installer-copy\"\n"
                                        "mv \"$HOME/installer-ran.tmp\" \"$HOME/installer-ran\"\n";

/** Where installers are staged, each in a private folder of its own. */
juce::File stagingFolder()
{
    return Solvi::Paths::cacheFolder().getChildFile ("updates");
}

// Looks at the direct children of the staging folder. An empty result is how the tests see that an
// update, refused or started, left nothing behind.
juce::Array<juce::File> privateUpdateFolders()
{
    return stagingFolder().findChildFiles (juce::File::findDirectories, false, "solvi-depot-update-*");
}

/** ERR lines logged since `fromIndex` that contain `text`. */
int errLines (size_t fromIndex, const juce::String& text)
{
    // `fromIndex` is the number of entries taken before the step under test, so errors logged by
    // earlier steps or tests are not counted.
    const auto entries = Solvi::Logging::getInstance()->getEntries();
    int n = 0;
    for (auto i = fromIndex; i < entries.size(); ++i)
        n += entries[i].level == Solvi::logError && entries[i].text.contains (text) ? 1 : 0;
    return n;
}
} // namespace

// Gives each test a fresh sandboxed home, an installer of its own on the reference server, and a
// counter in place of really quitting. Tests arm the server's answer first, then let an updater
// check, then update, and read the traces the installer script left in the home.
class AutoUpdaterTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Must exist before an updater stages or starts anything: the staging folder and the
        // script's $HOME are expected inside it.
        sandbox = std::make_unique<Sandbox>();
        // The line ending is given because JUCE writes "\r\n" by default, and a carriage return
        // after "#!/bin/sh" would make the kernel look for an interpreter of another name.
        ASSERT_TRUE (installerSource().replaceWithText (installerScript, false, false, "\n"));
    }

    void TearDown() override
    {
        // The installer lies under the server's content root, so deleting the sandbox would not
        // take it along.
        installerSource().deleteFile();
        sandbox.reset();
    }

    /** The test's own installer, served by the reference server beside the real one. */
    static juce::File installerSource()
    {
        return server->contentRoot().getChildFile ("downloads").getChildFile ("update-test-installer.run");
    }

    static std::string installerUrl() { return server->contentUrl() + "/downloads/update-test-installer.run"; }

    /** The next check of this build is answered with `body`. */
    static void answerNextCheck (const std::string& body)
    {
        // The single status makes the rule good for one request, so a test that checks twice has
        // to arm it twice. ASSERT_TRUE leaves this helper alone, not the calling test.
        ASSERT_TRUE (server->addFault ({ { "path", std::string ("/update/") + SOLVI_APP_VERSION + "/" },
                                         { "statuses", { 201 } },
                                         { "body", body } }));
    }

    static std::string offer (const std::string& version, const std::string& url)
    {
        // offer ("3.1.0", u) gives an object with "version" 3.1.0 and "url_linux" u, and no
        // "sha256"; offerWithDigest() adds that for the tests with a pinned key.
        return nlohmann::json ({ { "version", version }, { "url_linux", url } }).dump();
    }

    // Pumps the message loop until the callback has run. An empty string is the answer "no
    // update"; nullopt means that no answer came within 15 seconds, and as it equals no string,
    // the caller's comparison fails too.
    std::optional<juce::String> checkAsync (AutoUpdater& updater)
    {
        std::optional<juce::String> answer;
        updater.checkForUpdatesAsync ([&answer] (const juce::String& version) { answer = version; });
        EXPECT_TRUE (pumpMessagesUntil ([&answer] { return answer.has_value(); }, 15000));
        return answer;
    }

    /** What the installer was started with, one argument a line; waits a little for it. */
    juce::StringArray installerRun (int waitMs)
    {
        const auto marker = sandbox->home().getChildFile ("installer-ran");
        // The script writes its notes to a .tmp file and renames it as its last step, so once the
        // marker exists it is complete and installer-copy is written as well. Without a marker the
        // result is an empty array.
        pumpMessagesUntil ([&marker] { return marker.existsAsFile(); }, waitMs);
        return juce::StringArray::fromLines (marker.loadFileAsString().trimEnd());
    }

    // The quit callback just counts, so the test process lives on. It holds `this`, so the updater
    // must not outlive the fixture.
    std::unique_ptr<AutoUpdater> makeUpdater (const juce::String& version = SOLVI_APP_VERSION)
    {
        return std::make_unique<AutoUpdater> (version, [this] { ++quits; });
    }

    std::unique_ptr<Sandbox> sandbox;
    int quits = 0;
};

TEST_F (AutoUpdaterTest, RequestNamesThisBuildAndMachine)
{
    // The expected version is spelled out while the updater gets SOLVI_APP_VERSION, so a new
    // version number has to be entered here too. `true` includes the query parameters in the text.
    const auto request = makeUpdater()->buildRequest().toString (true);
    EXPECT_EQ (request, juce::String (server->contentUrl()) + "/update/3.0.23/?os=linux&os-version=" + getWindowsVersion()
                            + "&arch=" + (isArm64Machine() ? "arm" : "x64"));
}

TEST_F (AutoUpdaterTest, OnlyAnObjectNamingAnInstallerIsAnUpdate)
{
    // `asyncAnswer` is what the callback receives, `available` whether an installer address is
    // known afterwards. They are separate because an offer without a version answers "" and still
    // counts as available.
    const struct
    {
        const char* name;
        std::string body;
        const char* asyncAnswer;
        bool available;
    } cases[] = {
        { "offer", offer ("3.1.0", installerUrl()), "3.1.0", true },
        { "array", "[{\"version\": \"3.1.0\"}]", "", false },
        { "plain text", "3.1.0 is out", "", false },
        { "no installer", "{\"version\": \"3.1.0\"}", "", false },
        { "installer of another system", "{\"version\": \"3.1.0\", \"url_win\": \"https://x/y.exe\"}", "", false },
        // Nothing to show the user: the start-up goes on, but the installer is known.
        { "no version", "{\"url_linux\": \"" + installerUrl() + "\"}", "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new updater for each case, so that an address remembered from the case before cannot
        // pass for this one's.
        auto updater = makeUpdater();

        answerNextCheck (c.body);
        EXPECT_EQ (checkAsync (*updater), juce::String (c.asyncAnswer));
        EXPECT_EQ (updater->getUpdateUrl() != juce::URL(), c.available);

        // isUpdateAvailable() asks the server again, and the first rule was used up by
        // checkAsync().
        answerNextCheck (c.body);
        EXPECT_EQ (updater->isUpdateAvailable(), c.available);
    }
}

TEST_F (AutoUpdaterTest, RealServerOffersOnlyANewerBuild)
{
    // No rule is armed here, so the reference server's own answer is tested: nothing for the
    // current version, the current version for 3.0.0.
    auto current = makeUpdater();
    EXPECT_EQ (checkAsync (*current), "");
    EXPECT_FALSE (current->isUpdateAvailable());

    auto older = makeUpdater ("3.0.0");
    EXPECT_EQ (checkAsync (*older), SOLVI_APP_VERSION);
    EXPECT_TRUE (older->getUpdateUrl().toString (false).endsWith ("/downloads/Solvi%20Depot%20Setup.run"));
    EXPECT_TRUE (older->isUpdateAvailable());
}

TEST_F (AutoUpdaterTest, NoNetworkMeansNoUpdate)
{
    const juce::String previous (std::getenv ("SOLVI_DEPOT_SERVER"));
    ::setenv ("SOLVI_DEPOT_SERVER", "https://127.0.0.1:1", 1);

    // Made after the address was changed, so the test holds whether the updater reads the address
    // when constructed or when it asks. Port 1 on the loopback address is expected to refuse the
    // connection at once.
    auto updater = makeUpdater();
    EXPECT_EQ (checkAsync (*updater), "");
    EXPECT_FALSE (updater->isUpdateAvailable());

    ::setenv ("SOLVI_DEPOT_SERVER", previous.toRawUTF8(), 1);
}

TEST_F (AutoUpdaterTest, UpdateStagesTheInstallerPrivatelyStartsItSilentlyAndQuits)
{
    auto updater = makeUpdater();
    answerNextCheck (offer ("3.1.0", installerUrl()));
    // This check is also what gives the updater the installer address that updateNow() then
    // downloads from.
    ASSERT_TRUE (updater->isUpdateAvailable());

    EXPECT_EQ (updater->updateNow(), juce::String());
    EXPECT_EQ (quits, 1);

    // The installer is a process of its own and may still be running when updateNow() returns,
    // hence the wait of up to 10 seconds.
    const auto run = installerRun (10000);
    // One line for the single argument, one for the path the script was started from and one for
    // the file's mode.
    ASSERT_EQ (run.size(), 3) << run.joinIntoString ("|");
    EXPECT_EQ (run[0], "/VERYSILENT");
    // Linux adds " (deleted)" to the link of an open file that has been removed. "Solvi Depot
    // Setup.run (deleted)" becomes "Solvi Depot Setup.run", and a path without the suffix stays
    // whole, so it does not matter whether the folder went before or after the script read the
    // link.
    const juce::File installer (run[1].upToLastOccurrenceOf (" (deleted)", false, false));
    EXPECT_EQ (installer.getFileName(), "Solvi Depot Setup.run");
    EXPECT_TRUE (installer.getParentDirectory().getFileName().startsWith ("solvi-depot-update-"));
    EXPECT_EQ (installer.getParentDirectory().getParentDirectory(), stagingFolder());
    // Read, write and execute for the owner, nothing for others.
    EXPECT_EQ (run[2], "700");

    // The private folder is gone once the installer runs, which can still read itself.
    EXPECT_TRUE (privateUpdateFolders().isEmpty());
    EXPECT_EQ (sandbox->home().getChildFile ("installer-copy").loadFileAsString(), installerScript);
}

TEST_F (AutoUpdaterTest, AnInstallerThatCannotRunIsReportedAndTheApplicationStays)
{
    // As root a folder of its own can be mounted noexec, as the temporary folder often is.
    const auto noexec = test::runningAsRoot() && stagingFolder().createDirectory()
                        && ::mount ("tmpfs", stagingFolder().getFullPathName().toRawUTF8(), "tmpfs", MS_NOEXEC, "size=1m") == 0;

    // A null content marks a case that cannot be set up here. The first file has no "#!" line and
    // no program format, so the system refuses to execute it. When the mount succeeded it is in
    // place for both cases, not just the second.
    const std::pair<const char*, const char*> cases[] = {
        { "no program at all", "this is not a program\n" },
        { "on a noexec folder", noexec ? installerScript : nullptr },
    };

    for (const auto& [name, content] : cases)
    {
        if (content == nullptr)
            continue;

        SCOPED_TRACE (name);
        ASSERT_TRUE (installerSource().replaceWithText (content, false, false, "\n"));

        // The blocking and the asynchronous update must fail alike, each with an updater and an
        // offer of its own.
        for (const bool async : { false, true })
        {
            auto updater = makeUpdater();
            answerNextCheck (offer ("3.1.0", installerUrl()));
            ASSERT_TRUE (updater->isUpdateAvailable());
            // Taken after the check, so that just the lines logged by the update itself are
            // counted.
            const auto mark = Solvi::Logging::getInstance()->getEntries().size();

            if (async)
            {
                std::optional<bool> result;
                updater->updateNowAsync ([&result] (bool ok) { result = ok; });
                ASSERT_TRUE (pumpMessagesUntil ([&result] { return result.has_value(); }, 15000));
                EXPECT_FALSE (*result);
            }
            else
            {
                EXPECT_EQ (updater->updateNow(), "the installer could not be started");
            }

            EXPECT_EQ (quits, 0) << "quitting now would only start the same failed update again";
            EXPECT_EQ (errLines (mark, "Could not start"), 1);
            EXPECT_TRUE (privateUpdateFolders().isEmpty());
        }
    }

    // Done before TearDown() deletes the sandbox, which contains the mount point. MNT_DETACH takes
    // the mount out of the tree even while something still uses it.
    if (noexec)
        ::umount2 (stagingFolder().getFullPathName().toRawUTF8(), MNT_DETACH);
}

TEST_F (AutoUpdaterTest, AsynchronousUpdateReportsSuccessAndQuits)
{
    auto updater = makeUpdater();
    answerNextCheck (offer ("3.1.0", installerUrl()));
    // The offer comes from the asynchronous check here, so no blocking call takes part in this
    // update.
    ASSERT_EQ (checkAsync (*updater), "3.1.0");

    std::optional<bool> result;
    updater->updateNowAsync ([&result] (bool ok) { result = ok; });
    ASSERT_TRUE (pumpMessagesUntil ([&result] { return result.has_value(); }, 15000));

    EXPECT_TRUE (*result);
    // Read as soon as the result is in, so the request to quit must have been made by the time the
    // callback has been handled.
    EXPECT_EQ (quits, 1);
    // If the installer did not run, the array is empty and JUCE's [0] gives an empty string, so
    // this fails instead of reading out of bounds.
    EXPECT_EQ (installerRun (10000)[0], "/VERYSILENT");
}

TEST_F (AutoUpdaterTest, InstallerIsOnlyRunFromACompleteVerifiedReply)
{
    // Same host, port and file as the good address; the scheme is the one difference.
    const auto plainUrl = juce::String (installerUrl()).replace ("https://", "http://").toStdString();
    const auto installerPath = std::string ("/downloads/update-test-installer.run");

    // A null `fault` leaves the server's normal reply. The 404 carries the whole runnable script,
    // so the status alone speaks against it. The cut after 20 bytes keeps "#!/bin/sh" and the
    // start of the next line, so the file still looks like a script and the missing rest has to be
    // noticed.
    const struct
    {
        const char* name;
        std::string url;
        nlohmann::json fault;
    } cases[] = {
        { "not https", plainUrl, nullptr },
        { "error status", installerUrl(), { { "path", installerPath }, { "statuses", { 404 } }, { "body", installerScript } } },
        { "cut off", installerUrl(), { { "path", installerPath }, { "truncateAfterBytes", 20 } } },
        { "no such file", server->contentUrl() + "/downloads/missing.run", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const bool async : { false, true })
        {
            // Rules left over from the previous round would otherwise answer requests of this one.
            ASSERT_TRUE (server->clearFaults());
            auto updater = makeUpdater();
            answerNextCheck (offer ("3.1.0", c.url));
            // An offer is accepted as such even with a plain http address or a missing file; the
            // refusal is expected from the update, not from the check.
            ASSERT_TRUE (updater->isUpdateAvailable());
            const auto mark = Solvi::Logging::getInstance()->getEntries().size();
            if (! c.fault.is_null())
            {
                ASSERT_TRUE (server->addFault (c.fault));
            }

            if (async)
            {
                std::optional<bool> result;
                updater->updateNowAsync ([&result] (bool ok) { result = ok; });
                ASSERT_TRUE (pumpMessagesUntil ([&result] { return result.has_value(); }, 15000));
                EXPECT_FALSE (*result);
            }
            else
            {
                // Any non-empty text will do, as the reason differs from case to case.
                EXPECT_NE (updater->updateNow(), juce::String());
            }

            // Refused before anything was started, and said why.
            EXPECT_EQ (quits, 0);
            EXPECT_GE (errLines (mark, "update installer"), 1);
            EXPECT_FALSE (sandbox->home().getChildFile ("installer-ran").exists());
            EXPECT_TRUE (privateUpdateFolders().isEmpty());
        }
    }
}

TEST_F (AutoUpdaterTest, DestroyedUpdaterNeverAnswers)
{
    const auto checkPath = std::string ("/update/") + SOLVI_APP_VERSION + "/";
    // The delay keeps the reply outstanding long enough for the updater to be destroyed while its
    // request is under way.
    ASSERT_TRUE (server->addFault ({ { "path", checkPath }, { "delayMs", 300 } }));
    // A path that was not asked for yet has no entry in the statistics and counts as 0. The test
    // compares with the count from before, since earlier requests to the same path may be
    // included.
    const auto asked = [&checkPath] { return server->stats()["requests"].value (checkPath, 0); };
    const auto before = asked();

    // Declared outside the inner block, so that a callback coming after the updater's end would
    // still write to a living variable and be seen by the test.
    bool answered = false;
    {
        auto updater = makeUpdater();
        updater->checkForUpdatesAsync ([&answered] (const juce::String&) { answered = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return asked() > before; }, 10000)) << "the question is on its way";
    }

    // An answer posted before the updater went would arrive ahead of this.
    bool flushed = false;
    juce::MessageManager::callAsync ([&flushed] { flushed = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&flushed] { return flushed; }, 5000));
    EXPECT_FALSE (answered);
}

/** With a publisher key pinned: only a fresh document signed for the update check offers
    an update, and its installer runs only when it has the SHA-256 the document gives. */
class PinnedUpdateKey : public AutoUpdaterTest
{
protected:
    void SetUp() override
    {
        // Comes first because it creates the sandbox, in whose root both key files are placed. The
        // folder is fresh, so each test gets a newly created key.
        AutoUpdaterTest::SetUp();
        key = Signing::SigningKey::loadOrCreate (sandbox->root().getChildFile ("key.pem").getFullPathName().toStdString());
        ASSERT_TRUE (key.has_value());
        const auto pinned = sandbox->root().getChildFile ("pinned.pem");
        // Just the public half is pinned; the private half stays in `key`, with which sign() makes
        // the documents' signatures.
        ASSERT_TRUE (pinned.replaceWithText (key->publicPem()));
        ::setenv ("SOLVI_DEPOT_SIGNING_KEYS", pinned.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::unsetenv ("SOLVI_DEPOT_SIGNING_KEYS");
        // Comes after the variable is cleared, because it deletes the sandbox and with it the
        // pinned file the variable names.
        AutoUpdaterTest::TearDown();
    }

    static std::int64_t nowMs() { return juce::Time::currentTimeMillis(); }

    /** The next two checks (one each way) get `body` with `signature` (none when empty). */
    static void answerChecks (const std::string& body, const std::string& signature)
    {
        // Two replies serve one checkAsync() and one isUpdateAvailable(). A test that checks once
        // leaves a reply over and has to clear it before arming another body.
        auto rule = nlohmann::json { { "path", std::string ("/update/") + SOLVI_APP_VERSION + "/" }, { "reply", body }, { "times", 2 } };
        if (! signature.empty())
            rule["headers"] = { { Signing::headerName, signature } };
        ASSERT_TRUE (server->addFault (rule));
    }

    std::string sign (const std::string& body, const std::string& kind, std::int64_t expiresSeconds)
    {
        // Mind the units: the time of signing is passed in milliseconds, the expiry in seconds.
        // `kind` is signed along with the body, which lets a test sign the same text as a
        // different document.
        return Signing::formatHeader (key->sign (body, kind, nowMs(), expiresSeconds));
    }

    static std::string offerWithDigest (const std::string& sha256)
    {
        return nlohmann::json ({ { "version", "3.1.0" }, { "url_linux", installerUrl() }, { "sha256", sha256 } }).dump();
    }

    static std::string installerDigest()
    {
        // Reads the file as it is at the time of the call, so the installer must already have its
        // final content.
        return Sha256::toHex (*Sha256::ofFile (installerSource().getFullPathName().toStdString()));
    }

    // Empty until SetUp() has loaded it; sign() dereferences it without asking, relying on the
    // assertion there.
    std::optional<Signing::SigningKey> key;
};

TEST_F (PinnedUpdateKey, OnlyAFreshDocumentSignedForTheCheckOffersAnUpdate)
{
    const auto body = offerWithDigest (installerDigest());
    // One hour ahead, in seconds, as the expiry is given.
    const auto later = nowMs() / 1000 + 3600;
    // Each refused case departs from the signed one in a single point: no signature, an expiry one
    // second in the past, another kind, or a signature made over the body with an "x" added.
    const struct
    {
        const char* name;
        std::string signature;
        bool offered;
    } cases[] = {
        { "signed", sign (body, "update", later), true },
        { "unsigned", "", false },
        { "expired", sign (body, "update", nowMs() / 1000 - 1), false },
        { "signed as another document", sign (body, "catalog", later), false },
        { "a changed signature", sign (body + "x", "update", later), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto updater = makeUpdater();
        answerChecks (body, c.signature);
        EXPECT_EQ (checkAsync (*updater), c.offered ? "3.1.0" : "");
        EXPECT_EQ (updater->isUpdateAvailable(), c.offered);
    }
}

TEST_F (PinnedUpdateKey, AnInstallerWithAnotherSha256IsNeverRun)
{
    auto digest = installerDigest();
    // Changes the first digit to another valid one: "3f…" becomes "0f…", "0a…" becomes "1a…". The
    // digest stays well formed, and since the document is signed after the change, its signature
    // is valid; the mismatch shows up when the installer is compared.
    digest[0] = digest[0] == '0' ? '1' : '0';
    const auto body = offerWithDigest (digest);
    answerChecks (body, sign (body, "update", nowMs() / 1000 + 3600));

    auto updater = makeUpdater();
    ASSERT_TRUE (updater->isUpdateAvailable());
    EXPECT_EQ (updater->updateNow(), "the installer's SHA-256 does not match the update document");
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (privateUpdateFolders().isEmpty());
    EXPECT_FALSE (sandbox->home().getChildFile ("installer-ran").exists());

    // The same document with the right digest runs it: the check is what stopped it.
    const auto right = offerWithDigest (installerDigest());
    // The first rule still has one of its two replies left, which would bring the wrong digest
    // again.
    ASSERT_TRUE (server->clearFaults());
    answerChecks (right, sign (right, "update", nowMs() / 1000 + 3600));
    // The same updater is used on purpose: a refused installer must not keep it from taking a
    // later, correct offer.
    ASSERT_TRUE (updater->isUpdateAvailable());
    EXPECT_EQ (updater->updateNow(), juce::String());
    EXPECT_EQ (installerRun (10000)[0], "/VERYSILENT");
}
} // namespace Solvi::test
