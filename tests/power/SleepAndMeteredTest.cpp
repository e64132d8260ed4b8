// SPDX-License-Identifier: GPL-3.0-or-later
// logind and NetworkManager as the downloads see them: stand-ins for both on a private bus
// (see system_services_standin), the real product manager against the reference server.
#include "products/DownloadConditions.h"
#include "products/ProductFixture.h"
#include "platform/SystemBus.h"
#include "support/ChildProcess.h"
#include "support/Skips.h"

#include <gio/gio.h>

#include <cstdlib>

namespace
{
using namespace Solvi;
using test::pumpMessagesUntil;

// Runs real downloads while the test decides what the machine's services report. A child process
// owns both service names on the private bus and writes inhibitors, sleeps and wakes to
// services.txt; call() makes it announce a sleep, a wake or a new metered value. The effects are
// read from that record, from the manager's queue and waiting reason, and from the number of
// content requests at the server. Waits pump messages, so the program's own events are handled
// meanwhile. start() must precede call(), which needs the child on the bus.
class SleepAndMeteredTest : public test::ProductTest
{
protected:
    void SetUp() override
    {
        // GoogleTest runs TearDown after a skip as well, when services and conditions are still
        // null.
        if (std::getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            SOLVI_SKIP_WITHOUT ("a private bus", "dbus-run-session is not installed");

        // The stand-ins live on the tests' own bus, which the program takes for the system's.
        setenv (SystemBus::addressVariable, std::getenv ("DBUS_SESSION_BUS_ADDRESS"), 1);
        ProductTest::SetUp();
        loadFileLists ({ 1001, 1002 });
    }

    void TearDown() override
    {
        conditions.reset();
        ProductTest::TearDown();
        services.reset();
        unsetenv (SystemBus::addressVariable);
    }

    /** The stand-ins, once they own their names, then the conditions that talk to them. */
    void start (int metered)
    {
        // metered uses NetworkManager's own values: 0 unknown, 1 yes, 2 no, 3 guessed yes, 4
        // guessed no.
        const auto record = sandbox->root().getChildFile ("services.txt");
        services = std::make_unique<test::ChildProcess> (
            std::vector<std::string> { test::binary ("system_services_standin"), record.getFullPathName().toStdString(), "120",
                                       std::to_string (metered) },
            sandbox->environment(), sandbox->root().getChildFile ("standin output"));
        // The child prints "ready" once it owns both names. Conditions built earlier could find no
        // service to talk to.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return services->output().contains ("ready"); }, 10000)) << services->output();
        conditions = std::make_unique<DownloadConditions> (*manager, settings);
    }

    juce::StringArray record() const
    {
        // Read afresh at each call, because another process appends to the file. trimEnd keeps the
        // last newline from becoming an empty last entry, which the checks of the last line rely
        // on.
        return juce::StringArray::fromLines (sandbox->root().getChildFile ("services.txt").loadFileAsString().trimEnd());
    }

    bool recordHas (const juce::String& line, int timeoutMs = 20000)
    {
        // contains compares whole lines, so the reason and its product count must match exactly.
        return pumpMessagesUntil ([this, line] { return record().contains (line); }, timeoutMs);
    }

    static void call (const char* method, GVariant* parameters)
    {
        auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE (bus, nullptr);
        auto* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.login1", "/org/solvi/test/SystemServices", "org.solvi.test.SystemServices",
                                                   method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        EXPECT_NE (reply, nullptr) << method;
        if (reply != nullptr)
            g_variant_unref (reply);
        g_object_unref (bus);
    }

    /** Requests the server received for content of the product so far. */
    std::unique_ptr<test::ChildProcess> services;
    std::unique_ptr<DownloadConditions> conditions;
};

TEST_F (SleepAndMeteredTest, AnInhibitorWhileDownloadsRunAndTransfersRestartedAtTheWake)
{
    start (0);
    // Slow enough that the largest file of 1001 (31 kB) is still on its way at the sleep;
    // the requests after the first three are served at full speed.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 1500 }, { "times", 3 } }));
    const auto logStart = logSize();
    // A baseline: the checks below compare differences, not totals.
    const auto requestsBefore = contentRequests (1001);

    manager->download (1001, false);
    manager->download (1002, false);
    // The fields are what is inhibited, who asks, why, and the mode. A "delay" inhibitor holds a
    // sleep back for a limited time instead of forbidding it.
    ASSERT_TRUE (recordHas ("inhibit\tsleep\tSolvi Depot\tDownloading 2 products\tdelay")) << record().joinIntoString ("\n");
    // With three requests out, the fault's three uses are spent, so a request made after the wake
    // runs at full speed.
    ASSERT_TRUE (pumpMessagesUntil ([requestsBefore] { return contentRequests (1001) == requestsBefore + 3; }, 20000));

    // TRUE announces that the machine is about to sleep; FALSE, further down, that it has woken.
    call ("Sleep", g_variant_new ("(b)", TRUE));
    // The last line is what counts: a release followed by a new inhibitor would mean that the
    // sleep is still held back.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return record()[record().size() - 1].startsWith ("release\t"); }, 20000))
        << "the inhibitor goes before the sleep: " << record().joinIntoString ("\n");
    call ("Sleep", g_variant_new ("(b)", FALSE));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && events.has ("flash:finished:1002") && manager->getQueueSize() == 0; }, 60000));
    // Three requests came before the sleep, so a fourth has to be one made again.
    EXPECT_GT (contentRequests (1001), requestsBefore + 3) << "the file still on its way at the wake was asked for again";
    EXPECT_GE (countLogLines (logStart, "Download restarted after the machine woke"), 1);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);

    // Taken again after the wake, and released once the queue is empty.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return record()[record().size() - 1].startsWith ("release\t"); }, 20000)) << record().joinIntoString ("\n");
    const auto lines = record();
    const auto wake = lines.indexOf ("wake");
    // indexOf gives -1 when there is no such line, and then every inhibitor would count as taken
    // after the wake.
    ASSERT_GE (wake, 0);
    int inhibitsAfterWake = 0, taken = 0, released = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        // The conditional operator binds last here, so both conditions together decide between 1
        // and 0.
        inhibitsAfterWake += i > wake && lines[i].startsWith ("inhibit\t") ? 1 : 0;
        taken += lines[i].startsWith ("inhibit\t") ? 1 : 0;
        released += lines[i].startsWith ("release\t") ? 1 : 0;
    }
    EXPECT_GE (inhibitsAfterWake, 1) << lines.joinIntoString ("\n");
    // The wait above ended on a release, so no inhibitor should be open now. An inhibitor's reason
    // is fixed when it is taken: going from 2 products to 1 takes a new one, and the totals must
    // still balance.
    EXPECT_EQ (taken, released) << "every inhibitor is released: " << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("inhibit\tsleep\tSolvi Depot\tDownloading 1 product\tdelay"))
        << "the reason follows the count: " << lines.joinIntoString ("\n");
}

TEST_F (SleepAndMeteredTest, AMeteredLinkHoldsAutomaticUpdatesButNotClicks)
{
    start (3); // NetworkManager guesses that the link is metered
    // The flag arrives over the bus after the conditions are built. An update started before that
    // would not be held.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->isConnectionMetered(); }, 10000));

    // 1001 as a check that found it older than the server's would leave it.
    manager->getProduct (1001).installState = ProductManager::outdated;
    const auto logStart = logSize();
    const auto requestsBefore = contentRequests (1001);
    // Puts the outdated product up for an automatic update, which no click asked for; that is what
    // the metered link holds.
    manager->runAutoUpdates();
    EXPECT_LT (manager->getQueuePosition (1001), 0);
    EXPECT_EQ (countLogLines (logStart, "Waiting: the connection is metered"), 1);
    EXPECT_EQ (manager->getWaitingReason(), "Waiting: the connection is metered");

    // The person's own click runs; its whole download passes while the update waits.
    manager->download (1002, false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1002") && manager->getQueueSize() == 0; }, 60000));
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);
    // Equal, not merely close: not one file of the held update was requested during the other
    // download.
    EXPECT_EQ (contentRequests (1001), requestsBefore);

    call ("SetMetered", g_variant_new ("(u)", 4u)); // guessed not metered
    // runAutoUpdates is not called again: the changed flag alone must set the held update going.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && manager->getQueueSize() == 0; }, 60000))
        << "the update that waited runs once the flag clears";
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    EXPECT_TRUE (manager->getWaitingReason().isEmpty());
}
} // namespace

namespace
{
TEST_F (SleepAndMeteredTest, DownloadAnywayRunsWhatWaitsOnTheMeteredLinkOnce)
{
    start (3);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->isConnectionMetered(); }, 10000));
    manager->getProduct (1001).installState = ProductManager::outdated;
    const auto requestsBefore = contentRequests (1001);
    manager->runAutoUpdates();
    ASSERT_EQ (manager->getWaitingReason(), "Waiting: the connection is metered");

    // The link is still metered here, so what starts the update is this call and not a change of
    // the flag.
    manager->startHeldNow();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && manager->getQueueSize() == 0; }, 60000))
        << "the click lets the update run on the metered link";
    EXPECT_GT (contentRequests (1001), requestsBefore);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);

    // Once: with the queue empty the link holds automatic updates again.
    manager->getProduct (1001).installState = ProductManager::outdated;
    // The queue is known to be empty from the wait above, which is what ends the permission
    // startHeldNow gave.
    manager->runAutoUpdates();
    EXPECT_LT (manager->getQueuePosition (1001), 0);
    EXPECT_EQ (manager->getWaitingReason(), "Waiting: the connection is metered");
}

TEST_F (SleepAndMeteredTest, AnUpdateUnderWayStopsWhenTheLinkBecomesMeteredAndGoesOnAfter)
{
    start (2); // not metered
    // Slows the first three requests, so that the link can change while they are under way.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 2000 }, { "times", 3 } }));
    manager->getProduct (1001).installState = ProductManager::outdated;
    const auto requestsBefore = contentRequests (1001);
    manager->runAutoUpdates();
    // Makes sure the update is running, so that the new flag has to stop it rather than keep it
    // from starting.
    ASSERT_TRUE (pumpMessagesUntil ([requestsBefore] { return contentRequests (1001) == requestsBefore + 3; }, 20000)) << "the files are on their way";

    call ("SetMetered", g_variant_new ("(u)", 1u));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:cancel:1001") && manager->getQueueSize() == 0; }, 20000))
        << "the update that no click asked for stops";
    EXPECT_NE (manager->getStoredQueue().find (1001), nullptr) << "and keeps its place";
    // Held by the link, not paused: a pause would outlast the change back to an unmetered link.
    EXPECT_FALSE (manager->isPaused (1001));
    EXPECT_EQ (manager->getWaitingReason(), "Waiting: the connection is metered");

    call ("SetMetered", g_variant_new ("(u)", 0u)); // unknown: not metered
    // The stopped update goes on from its place in the stored queue, with no further call to the
    // manager.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && manager->getQueueSize() == 0; }, 60000));
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
}

TEST_F (SleepAndMeteredTest, WithoutLogindDownloadsGoOnAfterOneLogLine)
{
    // A bus, but nobody owns logind's or NetworkManager's name on it.
    const auto logStart = logSize();
    conditions = std::make_unique<DownloadConditions> (*manager, settings);
    manager->download (1001, false);
    manager->download (1002, false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && events.has ("flash:finished:1002") && manager->getQueueSize() == 0; }, 60000));
    // The log line may come later than the downloads finish, so it gets a wait of its own.
    ASSERT_TRUE (pumpMessagesUntil ([logStart] { return countLogLines (logStart, "Sleep and metered-link awareness is off: logind") > 0; }, 10000));
    // Ended before the count, so that the conditions can add no further line. The text counted
    // next leaves out ": logind" and so matches a line with another reason too.
    conditions.reset();
    EXPECT_EQ (countLogLines (logStart, "Sleep and metered-link awareness is off"), 1) << "one line, though the count changed thrice";
}
} // namespace
