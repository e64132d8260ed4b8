// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifications.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"
#include "support/Skips.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace Solvi;

// Exercises desktop notifications over a real session bus, with a server running as a child
// process that appends the calls it gets to a record file, fields separated by tabs. The tests
// compare that record with the ids the program reports as shown. Server and program run in
// separate processes, so waitFor polls until the expected state appears. A test that reads the
// record must call startServer first, and TearDown clears the shown ids for the next test.
bool waitFor (const std::function<bool()>& done, int timeoutMs = 5000)
{
    // The condition is tested before the first sleep, so one that already holds costs no time.
    // waited counts sleeps, not the time done() takes; with 5000, the last test comes after 501
    // sleeps of 10 ms.
    for (int waited = 0; ! done(); waited += 10)
    {
        if (waited > timeoutMs)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

class DesktopNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            SOLVI_SKIP_WITHOUT ("a session bus", "dbus-run-session is not installed");
    }

    // GoogleTest calls this even when SetUp has skipped the test.
    void TearDown() override { hideAllNotifications(); }

    /** The stand-in notification server, once it owns its name. */
    std::unique_ptr<test::ChildProcess> startServer()
    {
        auto server = std::make_unique<test::ChildProcess> (
            std::vector<std::string> { test::binary ("notification_server_standin"), record.getFullPathName().toStdString(), "60" },
            sandbox.environment(), sandbox.root().getChildFile ("output"));
        // EXPECT, because the ASSERT macros need a function that returns void. The handle is
        // returned even if the server never got ready.
        EXPECT_TRUE (waitFor ([&server] { return server->output().contains ("ready"); })) << server->output();
        return server;
    }

    // trimEnd drops the last newline, which fromLines would turn into an extra empty entry. A
    // missing or empty record gives size 0.
    juce::StringArray calls() const { return juce::StringArray::fromLines (record.loadFileAsString().trimEnd()); }

    /** Dismisses a notification at the server, as the user does by clicking it away. */
    static void dismiss (int id)
    {
        auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE (bus, nullptr);
        auto* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                   "org.solvi.test.NotificationServer", "Dismiss", g_variant_new ("(u)", (guint32) id),
                                                   nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        EXPECT_NE (reply, nullptr);
        if (reply != nullptr)
            g_variant_unref (reply);
        g_object_unref (bus);
    }

    test::Sandbox sandbox;
    juce::File record { sandbox.root().getChildFile ("calls.txt") };
};

TEST_F (DesktopNotificationsTest, SilentWithoutABusOrAServer)
{
    // A copy, because setenv may invalidate the text getenv points to.
    const juce::String bus (std::getenv ("DBUS_SESSION_BUS_ADDRESS"));

    setenv ("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + sandbox.root().getChildFile ("no bus").getFullPathName()).toRawUTF8(), 1);
    showNotification ("Solvi Depot", "Download Complete", "nowhere to go");
    hideAllNotifications();
    setenv ("DBUS_SESSION_BUS_ADDRESS", bus.toRawUTF8(), 1);
    EXPECT_TRUE (getShownNotificationIds().isEmpty());

    // The bus can be reached again, but no server has been started on it: the second way to find
    // no listener.
    showNotification ("Solvi Depot", "Download Complete", "nobody listens");
    hideAllNotifications();
    EXPECT_TRUE (getShownNotificationIds().isEmpty());

    // Neither attempt lingers: a server that appears later sees only what comes after it.
    auto server = startServer();
    showNotification ("Solvi Depot", "Download Complete", "heard");
    ASSERT_TRUE (waitFor ([this] { return calls().size() == 1; })) << calls().joinIntoString ("\n");
    EXPECT_TRUE (calls()[0].endsWith ("\theard\t1"));
}

TEST_F (DesktopNotificationsTest, ShownDismissedAndHidden)
{
    auto server = startServer();

    showNotification ("Solvi Depot", "Download Complete", "Bass has completed downloading.");
    showNotification ("Solvi Depot", "Download Complete", "Pack 2 & Pack 10 have completed downloading.");
    ASSERT_TRUE (waitFor ([] { return getShownNotificationIds().size() == 2; }));

    // A copy of the ids, still needed as expected values after the program's own list has shrunk.
    const auto ids = getShownNotificationIds();
    EXPECT_EQ (calls()[0], "notify\tSolvi Depot\tDownload Complete\tBass has completed downloading.\t" + juce::String (ids[0]));
    EXPECT_EQ (calls()[1], "notify\tSolvi Depot\tDownload Complete\tPack 2 & Pack 10 have completed downloading.\t" + juce::String (ids[1]));

    dismiss (ids[0]);
    ASSERT_TRUE (waitFor ([&ids] { return getShownNotificationIds() == juce::Array<int> { ids[1] }; }))
        << "dismissing one removes only its id";

    hideAllNotifications();
    // No wait here: the list must be empty as soon as hideAllNotifications returns.
    EXPECT_TRUE (getShownNotificationIds().isEmpty());
    // Cuts off the two notify lines and keeps the rest from "dismiss" on. With ids 1 and 2 that
    // leaves "dismiss 1" and "close 2", tabs in between.
    EXPECT_EQ (calls().joinIntoString ("\n").fromFirstOccurrenceOf ("dismiss", true, false),
               "dismiss\t" + juce::String (ids[0]) + "\nclose\t" + juce::String (ids[1]))
        << "only the notification still shown is closed";
}
} // namespace
