// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/NetworkFixture.h"
#include "platform/SystemInfo.h"
#include "products/ProductManager.h"
#include "support/Sandbox.h"
#include "update/AutoUpdater.h"
#include "update/InstallerFile.h"

#include <sys/stat.h>

#include <optional>

namespace Solvi::test
{
namespace
{
/** Records in the sandboxed home how it was started. */
constexpr const char* installerScript = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HOME/installer-ran.tmp\"\n"
                                        "mv \"$HOME/installer-ran.tmp\" \"$HOME/installer-ran\"\n";

int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

juce::Array<juce::File> privateUpdateFolders()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .findChildFiles (juce::File::findDirectories, false, "solvi-depot-update-*");
}
} // namespace

class AutoUpdaterTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        sandbox = std::make_unique<Sandbox>();
        ASSERT_TRUE (installerSource().replaceWithText (installerScript, false, false, "\n"));
        foldersBefore = privateUpdateFolders();
    }

    void TearDown() override
    {
        installerSource().deleteFile();
        for (const auto& folder : privateUpdateFolders())
            if (! foldersBefore.contains (folder))
                folder.deleteRecursively();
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
        ASSERT_TRUE (server->addFault ({ { "path", std::string ("/update/") + ProductManager::appVersion + "/" },
                                         { "statuses", { 201 } },
                                         { "body", body } }));
    }

    static std::string offer (const std::string& version, const std::string& url)
    {
        return nlohmann::json ({ { "version", version }, { "url_linux", url } }).dump();
    }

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
        pumpMessagesUntil ([&marker] { return marker.existsAsFile(); }, waitMs);
        return juce::StringArray::fromLines (marker.loadFileAsString().trimEnd());
    }

    std::unique_ptr<AutoUpdater> makeUpdater (const juce::String& version = ProductManager::appVersion)
    {
        return std::make_unique<AutoUpdater> (version, [this] { ++quits; });
    }

    std::unique_ptr<Sandbox> sandbox;
    juce::Array<juce::File> foldersBefore;
    int quits = 0;
};

TEST_F (AutoUpdaterTest, RequestNamesThisBuildAndMachine)
{
    const auto request = makeUpdater()->buildRequest().toString (true);
    EXPECT_EQ (request, juce::String (server->contentUrl()) + "/update/3.0.23/?os=linux&os-version=" + getWindowsVersion()
                            + "&arch=" + (isArm64Machine() ? "arm" : "x64"));
}

TEST_F (AutoUpdaterTest, OnlyAnObjectNamingAnInstallerIsAnUpdate)
{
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
        auto updater = makeUpdater();

        answerNextCheck (c.body);
        EXPECT_EQ (checkAsync (*updater), juce::String (c.asyncAnswer));
        EXPECT_EQ (updater->getUpdateUrl() != juce::URL(), c.available);

        answerNextCheck (c.body);
        EXPECT_EQ (updater->isUpdateAvailable(), c.available);
    }
}

TEST_F (AutoUpdaterTest, RealServerOffersOnlyANewerBuild)
{
    auto current = makeUpdater();
    EXPECT_EQ (checkAsync (*current), "");
    EXPECT_FALSE (current->isUpdateAvailable());

    auto older = makeUpdater ("3.0.0");
    EXPECT_EQ (checkAsync (*older), ProductManager::appVersion);
    EXPECT_TRUE (older->getUpdateUrl().toString (false).endsWith ("/downloads/Solvi%20Depot%20Setup.run"));
    EXPECT_TRUE (older->isUpdateAvailable());
}

TEST_F (AutoUpdaterTest, NoNetworkMeansNoUpdate)
{
    const juce::String previous (std::getenv ("SOLVI_DEPOT_SERVER"));
    ::setenv ("SOLVI_DEPOT_SERVER", "https://127.0.0.1:1", 1);

    auto updater = makeUpdater();
    EXPECT_EQ (checkAsync (*updater), "");
    EXPECT_FALSE (updater->isUpdateAvailable());

    ::setenv ("SOLVI_DEPOT_SERVER", previous.toRawUTF8(), 1);
}

TEST_F (AutoUpdaterTest, UpdateSavesTheInstallerPrivatelyStartsItSilentlyAndQuits)
{
    auto updater = makeUpdater();
    answerNextCheck (offer ("3.1.0", installerUrl()));
    ASSERT_TRUE (updater->isUpdateAvailable());

    updater->updateNow();
    EXPECT_EQ (quits, 1);

    const auto run = installerRun (10000);
    ASSERT_EQ (run.size(), 2) << run.joinIntoString ("|");
    const juce::File installer (run[0]);
    EXPECT_EQ (run[1], "/VERYSILENT");
    EXPECT_EQ (installer.getFileName(), "Solvi Depot Setup.run");
    EXPECT_TRUE (installer.getParentDirectory().getFileName().startsWith ("solvi-depot-update-"));
    EXPECT_EQ (installer.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_EQ (modeOf (installer), 0700);
    EXPECT_EQ (modeOf (installer.getParentDirectory()), 0700);
    EXPECT_EQ (installer.loadFileAsString(), installerScript);
}

TEST_F (AutoUpdaterTest, AsynchronousUpdateReportsSuccessAndQuits)
{
    auto updater = makeUpdater();
    answerNextCheck (offer ("3.1.0", installerUrl()));
    ASSERT_EQ (checkAsync (*updater), "3.1.0");

    std::optional<bool> result;
    updater->updateNowAsync ([&result] (bool ok) { result = ok; });
    ASSERT_TRUE (pumpMessagesUntil ([&result] { return result.has_value(); }, 15000));

    EXPECT_TRUE (*result);
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (installerRun (10000)[1], "/VERYSILENT");
}

TEST_F (AutoUpdaterTest, InstallerIsOnlyRunFromACompleteVerifiedReply)
{
    const auto plainUrl = juce::String (installerUrl()).replace ("https://", "http://").toStdString();
    const auto installerPath = std::string ("/downloads/update-test-installer.run");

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
            ASSERT_TRUE (server->clearFaults());
            auto updater = makeUpdater();
            answerNextCheck (offer ("3.1.0", c.url));
            ASSERT_TRUE (updater->isUpdateAvailable());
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
                updater->updateNow();
            }

            EXPECT_EQ (quits, 0);
            EXPECT_TRUE (installerRun (300).isEmpty());
            EXPECT_EQ (privateUpdateFolders(), foldersBefore);
        }
    }
}

TEST_F (AutoUpdaterTest, DestroyedUpdaterNeverAnswers)
{
    ASSERT_TRUE (server->addFault ({ { "path", std::string ("/update/") + ProductManager::appVersion + "/" },
                                     { "delayMs", 300 } }));
    bool answered = false;
    {
        auto updater = makeUpdater();
        updater->checkForUpdatesAsync ([&answered] (const juce::String&) { answered = true; });
        pumpMessagesFor (50);
    }
    pumpMessagesFor (600);
    EXPECT_FALSE (answered);
}
} // namespace Solvi::test
