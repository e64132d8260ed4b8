// SPDX-License-Identifier: GPL-3.0-or-later
// What the manager does without a click: automatic updates, the catalog's single-file
// downloads, and asking open plug-ins whether they run (a stand-in plug-in process
// answers as a real one would).
#include "platform/Drives.h"
#include "platform/linux/NamedEvent.h"
#include "products/ProductFixture.h"
#include "support/ChildProcess.h"
#include "support/Skips.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

class AutoUpdatesTest : public test::ProductTest
{
protected:
    /** Loads a catalog of Zorvan expansions and marks each listed one outdated, as a
        verification that found an older version would. */
    void loadOutdatedExpansions (const std::vector<std::tuple<int, const char*, bool>>& expansions)
    {
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& [id, name, inDevelopment] : expansions)
        {
            nlohmann::json entry = { { "PRODUCT_ID", std::to_string (id) }, { "FAMILY", "zorvan" }, { "CATEGORY", "exp" },
                                     { "DISPLAY_NAME", name }, { "LAST_MODIFICATION", "x" } };
            if (inDevelopment)
                entry["STATUS"] = "IN DEVELOPMENT";
            entries.push_back (entry);
        }

        const nlohmann::json catalog = { { "families", { "zorvan" } },
                                         { "familyNames", { { "zorvan", "Zorvan" } } },
                                         { "categories", { { "zorvan", { "exp" } } } },
                                         { "data", { { "zorvan", { { "exp", entries } } } } } };

        manager->reset();
        events.clear();
        manager->processOwnedProducts (catalog.dump());

        // The automatic updates reach the message thread through the general pool, so
        // the states set here are in place before they are looked at.
        for (const auto& [id, name, inDevelopment] : expansions)
            manager->getProduct (id).installState = ProductManager::outdated;
    }

    /** Runs the message loop until everything posted before this call has been delivered:
        a message from the manager sent earlier cannot arrive after that. */
    void deliverWhatWasPosted()
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&delivered] { return delivered; }, 5000));
    }

    /** Waits until every pool is idle, then for what the last job posted. */
    void waitForJobsToEnd()
    {
        ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->hasNoJobs(); }, 20000));
        deliverWhatWasPosted();
    }

    std::vector<int> queuedIds() const
    {
        std::vector<int> ids;
        for (const auto& message : events.messages)
            if (message.startsWith ("flash:queued:"))
                ids.push_back (message.fromLastOccurrenceOf (":", false, false).getIntValue());
        return ids;
    }
};

TEST_F (AutoUpdatesTest, OutdatedProductsAreQueuedByNameExceptThoseInDevelopment)
{
    const auto log = logSize();
    loadOutdatedExpansions ({ { 9001, "Pack 10", false }, { 9002, "pack 2", false }, { 9003, "Bass", false },
                              { 9004, "Beta", true } });

    ASSERT_TRUE (pumpMessagesUntil ([this] { return queuedIds().size() >= 3; }, 10000));
    // The run queued everything at once: a fourth would already be on its way.
    deliverWhatWasPosted();
    EXPECT_EQ (queuedIds(), (std::vector<int> { 9003, 9002, 9001 }));
    EXPECT_EQ (countLogLines (log, "Auto updating: Bass"), 1);
    EXPECT_EQ (countLogLines (log, "Auto updating: Beta"), 0);
}

TEST_F (AutoUpdatesTest, WithTheOptionOffFirstRunChecksRunButNothingIsQueued)
{
    manager->setAutoUpdate (false);

    JsonFile zorvan (Paths::familySettingsFile ("Zorvan"));
    zorvan.set ("/deep_verified", false);
    ASSERT_TRUE (zorvan.save());

    loadOutdatedExpansions ({ { 9001, "Pack 10", false } });

    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->isDeepVerified ("Zorvan"); }, 20000))
        << "the first-run check ran and recorded the family";
    waitForJobsToEnd();
    EXPECT_TRUE (queuedIds().empty());
}

TEST_F (AutoUpdatesTest, AFamilyOnAMissingDriveBlocksEveryAutomaticUpdate)
{
    JsonFile tramor (Paths::familySettingsFile ("Tramor"));
    tramor.set ("/library_folder", "/media/unplugged-drive/Tramor library");
    ASSERT_TRUE (tramor.save());

    // Tramor stays registered from the start-up catalog; the outdated product is Zorvan's.
    manager->getProduct (1001).installState = ProductManager::outdated;
    events.clear();
    manager->startFirstRunOrAutoUpdates();
    waitForJobsToEnd();
    EXPECT_TRUE (queuedIds().empty());

    tramor.set ("/library_folder", libraryFolder ("Tramor").getFullPathName());
    ASSERT_TRUE (tramor.save());
    manager->startFirstRunOrAutoUpdates();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return queuedIds() == std::vector<int> { 1001 }; }, 10000));
}

TEST_F (AutoUpdatesTest, ALibraryOnAMountTheDrivePickerDoesNotOfferIsStillThere)
{
    // /dev/shm is a memory file system: never offered for content, but it is mounted.
    const auto elsewhere = juce::File ("/dev/shm").getNonexistentChildFile ("solvi-library", "", false);
    if (! elsewhere.createDirectory())
        SOLVI_SKIP_WITHOUT ("a writable /dev/shm", "/dev/shm cannot be written here");
    const juce::ScopeGuard cleanUp { [elsewhere] { elsewhere.deleteRecursively(); } };
    for (const auto& [root, label] : getDrives())
        ASSERT_FALSE (elsewhere.isAChildOf (juce::File (root))) << "the picker offers " << root;

    JsonFile tramor (Paths::familySettingsFile ("Tramor"));
    tramor.set ("/library_folder", elsewhere.getChildFile ("Tramor library").getFullPathName());
    ASSERT_TRUE (tramor.save());
    EXPECT_EQ (manager->getFamiliesOnMissingDrives(), std::make_pair (true, juce::StringArray()));

    manager->getProduct (1001).installState = ProductManager::outdated;
    events.clear();
    manager->startFirstRunOrAutoUpdates();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return queuedIds() == std::vector<int> { 1001 }; }, 10000));
}

//==============================================================================
TEST_F (AutoUpdatesTest, TheCatalogsFileIsWrittenAndWrittenAgainIntoANewLibraryFolder)
{
    const auto tags = libraryFolder ("Zorvan").getChildFile ("factory-tags.json");
    ASSERT_TRUE (pumpMessagesUntil ([&tags] { return tags.existsAsFile(); }, 10000));
    EXPECT_TRUE (tags.loadFileAsString().contains ("\"tags\""));
    ASSERT_EQ (manager->getAutoDownloads().size(), 1u);

    const auto moved = sandbox->home().getChildFile ("elsewhere");
    moved.createDirectory();
    manager->setLibraryFolder ("Zorvan", moved.getFullPathName(), false);
    EXPECT_TRUE (pumpMessagesUntil ([&moved] { return moved.getChildFile ("factory-tags.json").existsAsFile(); }, 10000));
}

TEST_F (AutoUpdatesTest, TargetsOutsideTheirFolderOrWithoutOneWriteNothing)
{
    const auto url = server->contentUrl() + "/downloads/zorvan-tags.json";
    const std::pair<const char*, const char*> cases[] = {
        { "$zorvan$/../escaped.json", "Refused path outside its folder: $zorvan$/../escaped.json" },
        { "/tmp/absolute.json", "Refused path outside its folder: /tmp/absolute.json" },
        { "$nofamily$/x.json", "Write failed: . Folder does not exist or is not writeable." },
        { "$zorvan$/missing/x.json", "Write failed: " },
    };

    const auto before = filesOutside (libraryFolder ("Zorvan"));
    for (const auto& [target, logged] : cases)
    {
        const auto log = logSize();
        manager->runAutoDownload (target, url);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return countLogLines (log, logged) > 0; }, 10000)) << target;
    }

    // Each refusal above was logged where its write would have been.
    EXPECT_EQ (filesOutside (libraryFolder ("Zorvan")), before);
    EXPECT_FALSE (libraryFolder ("Zorvan").getChildFile ("missing").exists());
    EXPECT_FALSE (juce::File ("/tmp/absolute.json").exists());
}

TEST_F (AutoUpdatesTest, AFailedTransferLeavesTheEarlierCopy)
{
    const auto target = libraryFolder ("Zorvan").getChildFile ("kept.json");
    ASSERT_TRUE (target.replaceWithText ("earlier"));

    const auto log = logSize();
    manager->runAutoDownload ("$zorvan$/kept.json", server->contentUrl() + "/downloads/no-such-file.json");

    // The transfer logs its failure before it hands the result to the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countLogLines (log, "no-such-file.json") > 0; }, 10000));
    deliverWhatWasPosted();
    EXPECT_EQ (target.loadFileAsString(), "earlier");
    EXPECT_EQ (countLogLines (log, "kept.json"), 0) << "a failed transfer is not logged";
}

//==============================================================================
class RunningPluginTest : public test::ProductTest
{
protected:
    void TearDown() override
    {
        plugin.reset();
        test::ProductTest::TearDown();
        for (const auto* family : { "zorvan", "tramor" })
            for (const auto* event : { ".ask_is_running", ".new_content" })
                NamedEvent::removeObject (juce::String ("com.solvi.") + family + event);
        NamedEvent::removeObject ("com.solvi.depot.is_running_yes");
    }

    /** A plug-in of `family` open in a host program, ready once it listens. */
    void startPlugin (const char* family, const char* answerDelayMs)
    {
        plugin = std::make_unique<test::ChildProcess> (
            std::vector<std::string> { test::binary ("solvi-events"), "plugin", family, "--answer-delay", answerDelayMs, "--for", "60" },
            sandbox->environment(), sandbox->root().getChildFile ("plugin-output"));
        ASSERT_TRUE (pumpMessagesUntil ([this] { return plugin->output().contains ("listening"); }, 5000)) << plugin->output();
    }

    /** A pulse of an event lasts 500 ms and a receiver takes one per 1100 ms, so
        questions of the same name are spaced as a person's clicks would be. */
    static void waitBetweenQuestions() { pumpMessagesFor (1200); }

    /** The blocking question, asked from another thread while this one delivers messages. */
    bool askFromAnotherThread (const juce::String& family)
    {
        waitBetweenQuestions();
        std::atomic<int> answer { -1 };
        std::thread asker ([&] { answer = manager->isPluginRunning (family) ? 1 : 0; });
        pumpMessagesUntil ([&answer] { return answer >= 0; }, 5000);
        asker.join();
        return answer == 1;
    }

    std::unique_ptr<test::ChildProcess> plugin;
};

TEST_F (RunningPluginTest, OnlyAnAnswerWithin150MsCounts)
{
    EXPECT_FALSE (askFromAnotherThread ("Zorvan")) << "nothing runs";

    startPlugin ("zorvan", "0");
    EXPECT_TRUE (askFromAnotherThread ("Zorvan"));
    EXPECT_FALSE (askFromAnotherThread ("Tramor")) << "the other family was not asked";
    plugin.reset();

    startPlugin ("zorvan", "200");
    EXPECT_FALSE (askFromAnotherThread ("Zorvan"));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return plugin->output().contains ("answered"); }, 2000)) << "it answered, too late";
}

TEST_F (RunningPluginTest, AsynchronousChecksAnswerOnTheMessageThread)
{
    startPlugin ("tramor", "0");

    std::optional<bool> single;
    manager->isPluginRunning ("Tramor", [&single] (bool running)
                              {
                                  EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                                  single = running;
                              });
    ASSERT_TRUE (pumpMessagesUntil ([&single] { return single.has_value(); }, 5000));
    EXPECT_TRUE (*single);

    waitBetweenQuestions();
    std::optional<std::pair<juce::String, bool>> any;
    manager->isAnyPluginRunning ([&any] (const juce::String& family, bool running) { any = std::make_pair (family, running); });
    ASSERT_TRUE (pumpMessagesUntil ([&any] { return any.has_value(); }, 5000));
    EXPECT_EQ (*any, std::make_pair (juce::String ("Tramor"), true));

    // With no families there is nothing to ask, and the answer comes at once.
    manager->reset();
    any.reset();
    manager->isAnyPluginRunning ([&any] (const juce::String& family, bool running) { any = std::make_pair (family, running); });
    ASSERT_TRUE (pumpMessagesUntil ([&any] { return any.has_value(); }, 100));
    EXPECT_EQ (*any, std::make_pair (juce::String(), false));
}

TEST_F (RunningPluginTest, ARunningPluginIsToldOfNewContentButNotReplaced)
{
    struct Watcher final : ProductManager::Listener
    {
        void errorReported (const juce::String&) override { errorSeen = true; }
        void queueSizeChanged (int size) override { verificationQueued = verificationQueued || (errorSeen && size > 0); }
        bool errorSeen = false, verificationQueued = false;
    } watcher;
    manager->addListener (&watcher);

    const auto vst2 = sandbox->root().getChildFile ("plugins");
    manager->setVst2Folder (vst2.getFullPathName(), false);
    loadFileLists ({ 1000 });
    startPlugin ("zorvan", "0");

    downloadAndWait (1000, { 1000 });
    const auto name = ProductManager::displayName (manager->getProduct (1000));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.errors.isEmpty(); }, 30000));
    EXPECT_EQ (events.errors[0], name + " is currently running. Please exit your DAW before installing.");
    EXPECT_TRUE (pumpMessagesUntil ([&watcher] { return watcher.verificationQueued; }, 5000)) << "a deep verification follows";

    waitIdle (1000);
    manager->removeListener (&watcher);
    EXPECT_FALSE (events.has ("install:start:" + name));
    EXPECT_FALSE (vst2.getChildFile ("zorvan.so").exists());
    EXPECT_TRUE (pumpMessagesUntil ([this] { return plugin->output().contains ("new_content"); }, 5000))
        << "the finished download told the open plug-in to rescan";
}
} // namespace
