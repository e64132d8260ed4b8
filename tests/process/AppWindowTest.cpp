// SPDX-License-Identifier: GPL-3.0-or-later
// The application as a person meets it: the real program in a real window on the test's X
// display, against the reference server, driven with the pointer and the keyboard. What it
// did is judged by its log lines (on its standard output) and by pictures of the screen.
#include "common/ByteFormat.h"
#include "platform/Paths.h"
#include "products/DownloadWindow.h"
#include "platform/SingleInstanceLock.h"
#include "settings/JsonFile.h"
#include "support/DesktopDriver.h"
#include "support/FileDamage.h"
#include "support/PrivateMounts.h"
#include "support/ProgramWindowTest.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <utility>

namespace
{
using Solvi::test::ChildProcess;
using Solvi::test::DesktopDriver;
using Solvi::test::titleBarHeight;
using Solvi::test::waitFor;
using Solvi::test::windowTitle;

constexpr const char* agreementShown = "Dialog \"EULA\":  [Decline | Proceed]";

/** Where the widgets are, from the window's bounds: the dialogs are centred on the page
    and the agreement's viewer grows with the window, so these follow from the layout. */
struct WindowLayout
{
    juce::Rectangle<int> window;

    juce::Rectangle<int> content() const { return window.withTrimmedTop (titleBarHeight); }
    juce::Point<int> acceptToggle() const { return { content().getCentreX() + 128, window.getBottom() - 170 }; }
    juce::Point<int> proceedButton() const { return { content().getCentreX() + 88, window.getBottom() - 120 }; }
    juce::Rectangle<int> proceedButtonArea() const { return juce::Rectangle<int> (166, 35).withCentre (proceedButton()); }
    /** The agreement's text: 200 px in from either side of the page, 400 px less high. */
    juce::Rectangle<int> agreementText() const
    {
        return juce::Rectangle<int> (content().getWidth() - 400, content().getHeight() - 400)
            .withCentre ({ content().getCentreX(), content().getCentreY() - 7 });
    }
    /** The accept box, its label and its switch: 400 px in from either side of the page. */
    juce::Rectangle<int> acceptToggleArea() const
    {
        return { content().getX() + 400, window.getBottom() - 170 - 12, content().getWidth() - 800, 25 };
    }
    /** The e-mail field of the sign-in dialog without an error. */
    juce::Point<int> emailField() const { return { content().getCentreX(), content().getCentreY() - 290 + 325 }; }
    /** The password field below it, which has the focus when the address is filled in. */
    juce::Point<int> passwordField() const { return emailField() + juce::Point<int> (0, 100); }
    /** The password field while the sign-in dialog shows a one-line error. */
    juce::Point<int> passwordFieldUnderError() const { return { content().getCentreX(), content().getCentreY() - 317 + 425 }; }
    juce::Point<int> avatar() const { return { content().getRight() - 56 + 24, content().getY() + 21 + 24 }; }
    juce::Point<int> closeButton() const { return { window.getRight() - 27, window.getY() + titleBarHeight / 2 }; }

    // The pages sit beside the 168-px sidebar, 28 px down; their items start 56 px in, and
    // the headers end 12 + 84 px before the page's right edge.
    juce::Point<int> inContent (int x, int y) const { return content().getPosition() + juce::Point<int> (x, y); }
    int headerWidth() const { return content().getWidth() - 168 - 14 - 12 - 84; }
    juce::Point<int> familyButton (int index) const { return inContent (84, 145 + 44 * index + 19); }
    juce::Point<int> queueButton() const { return inContent (84, content().getHeight() - 129 + 33); }
    juce::Point<int> pluginInstallButton() const { return inContent (168 + 56 + headerWidth() - 183 + 76, 28 + 134 + 19); }
    juce::Rectangle<int> pluginInstallButtonArea() const { return { inContent (168 + 56 + headerWidth() - 183, 28 + 134), inContent (168 + 56 + headerWidth() - 30, 28 + 172) }; }
    juce::Rectangle<int> avatarArea() const { return juce::Rectangle<int> (49, 49).withCentre (avatar()); }
    juce::Rectangle<int> familyButtonArea (int index) const { return juce::Rectangle<int> (146, 39).withPosition (inContent (11, 145 + 44 * index)); }

    /** Card `index` of the first row: below both headers on a family page, below the queue's
        header on the queue page. */
    juce::Rectangle<int> card (int index, bool queuePage = false) const
    {
        return juce::Rectangle<int> (137, 197).withPosition (inContent (168 + 56 + 172 * index, 28 + (queuePage ? 40 + 35 : 232 + 35 + 101 + 35)));
    }
    static juce::Rectangle<int> pill (juce::Rectangle<int> card) { return { card.getX() + 10, card.getY() + 108, 117, 21 }; }
    static juce::Rectangle<int> cover (juce::Rectangle<int> card) { return card.withHeight (105).reduced (10); }
};

/** A product's name as the application writes it: the catalog's "_" are no-break spaces. */
juce::String shownName (const char* catalogName)
{
    return juce::String (catalogName).replaceCharacter ('_', (juce::juce_wchar) 0x00a0);
}

class AppWindowTest : public Solvi::test::ProgramWindowTest
{
protected:
    /** Starts the program and waits for its window. */
    void start()
    {
        ASSERT_TRUE (startProgram());
        layout.window = window;
    }

    /** Keys go to the window with the X input focus, and without a window manager nobody
        gives it to the program's window: the test does, once the window shows its first
        dialog. */
    void focusOnceShown (const juce::String& firstLine)
    {
        ASSERT_TRUE (waitForLine (firstLine)) << app->output();
        ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    }

    /** The agreement as a keyboard takes it: it opens on its default button; Tab goes round
        to the text and on to the accept box, Space ticks it and Return proceeds. */
    void acceptAgreementByKeys()
    {
        ASSERT_TRUE (waitFor ([this] { return ringLeftOf (layout.proceedButtonArea()); }, 10000)) << "Proceed has the focus";
        ASSERT_TRUE (DesktopDriver::key ("Tab"));
        ASSERT_TRUE (waitFor ([this] { return ringLeftOf (layout.agreementText()); }, 10000)) << "the text has the focus";
        ASSERT_TRUE (DesktopDriver::key ("Tab"));
        ASSERT_TRUE (waitFor ([this] { return ringLeftOf (layout.acceptToggleArea()); }, 10000)) << "the accept box has the focus";
        ASSERT_TRUE (DesktopDriver::key ("space"));
        ASSERT_TRUE (waitFor ([this] { return anyGreenNear (DesktopDriver::screenshot(), layout.acceptToggle()); }, 10000));
        ASSERT_TRUE (DesktopDriver::key ("Return"));
        ASSERT_TRUE (waitForLine ("Sign-in dialog shown")) << app->output();
    }

    /** The sign-in as a keyboard does it: it opens on the e-mail field; the address, Tab,
        the password and Return. */
    void signInByKeys()
    {
        ASSERT_TRUE (waitFor ([this] { return fieldFocusedAt (layout.emailField()); }, 10000)) << "the e-mail field has the focus";
        ASSERT_TRUE (typeText (server.email()));
        ASSERT_TRUE (DesktopDriver::key ("Tab"));
        ASSERT_TRUE (typeText (server.password()));
        ASSERT_TRUE (DesktopDriver::key ("Return"));
    }

    /** Openbox on the test's display until the test ends: the window manager, not the
        test, gives the program's window the keyboard. */
    void startWindowManager()
    {
        windowManager = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/openbox" }, environment(),
                                                        sandbox.root().getChildFile ("openbox"));
        ASSERT_TRUE (waitFor (DesktopDriver::hasWindowManager, 20000)) << windowManager->output();
    }

    void waitUntilTheWindowIsActive()
    {
        ASSERT_TRUE (waitFor ([] { return DesktopDriver::activeWindowTitle() == juce::String (windowTitle); }, 20000))
            << "the window manager made the window active";
    }

    /** Presses `keys` (Tab or shift+Tab) until the focus ring is around `control`; every
        press moves the ring, so the screen changes each time. */
    void moveRingTo (juce::Rectangle<int> control, const juce::String& keys, const char* what, int mostPresses = 20)
    {
        for (int i = 0; i < mostPresses; ++i)
        {
            if (ringLeftOf (control))
                return;

            const auto before = DesktopDriver::screenshot();
            ASSERT_TRUE (DesktopDriver::key (keys));
            ASSERT_TRUE (waitFor ([&] { return ! sameImage (before, DesktopDriver::screenshot()); }, 10000))
                << keys << " moved no ring on the way to " << what << "\n" << app->output();
        }
        ASSERT_TRUE (ringLeftOf (control)) << what << " never had the focus";
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    /** Ends the program through its close button; nothing is in progress, so it asks nothing. */
    void closeWindow()
    {
        actUntil (clickAt (layout.closeButton()), [this] { return ! app->isRunning(); }, "the close button");
        const auto exitCode = app->waitForExit (20000);
        ASSERT_TRUE (exitCode.has_value()) << app->output();
        EXPECT_EQ (*exitCode, 0);
    }

    /** Waits for the first family's page with its Drum Machines card checked, and gives the
        window the keyboard. */
    void showTramorsDrumMachines()
    {
        for (const auto* name : { "Tramor", "Tramor_Drum_Machines" })
            ASSERT_TRUE (waitForLine (shownName (name) + ": Files missing")) << app->output();
        ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    }

    static bool typeText (const juce::String& text) { return DesktopDriver::type (text); }

    /** The agreement's green "Proceed", once the screen shows it. */
    void clickProceed (const juce::String& expected, int times = 1)
    {
        ASSERT_TRUE (waitFor ([&] { return anyGreenNear (DesktopDriver::screenshot(), layout.proceedButton()); }, 10000));
        actUntil (clickAt (layout.proceedButton()), logShows (expected, times), "Proceed");
    }

    /** Waits for a popup menu's window to be mapped (or, with `open` false, to be gone): keys
        sent before it is there go to the page. */
    static bool waitForMenu (bool open = true)
    {
        return waitFor ([open] { return DesktopDriver::hasWindow ("menu") == open; }, 10000);
    }

    /** Clicks the button left of a dialog's green default one, once the dialog has stopped
        growing: the same green button on two screens in a row. */
    void clickLeftOfDefaultButton (const std::function<bool()>& outcome, const char* what)
    {
        juce::Rectangle<int> green, previous;
        ASSERT_TRUE (waitFor ([&]
        {
            const auto screen = DesktopDriver::screenshot();
            previous = std::exchange (green, {});
            for (int y = layout.content().getY(); y < layout.content().getBottom(); y += 2)
                for (int x = layout.content().getX(); x < layout.content().getRight(); x += 2)
                    if (screen.getPixelAt (x, y) == juce::Colour (0xff01e789))
                        green = green.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : green.getUnion ({ x, y, 1, 1 });
            return green.getHeight() > 20 && green == previous;
        }, 5000)) << what;
        actUntil (clickAt ({ green.getX() - 12 - green.getWidth() / 2, green.getCentreY() }), outcome, what);
    }

    /** Opens the user menu and chooses its item `itemIndex` (separators not counted). */
    void chooseFromUserMenu (int itemIndex, const std::function<bool()>& outcome)
    {
        const auto choose = [this, itemIndex]
        {
            // Clicking the avatar again while no menu is open can only open it, so the click
            // is repeated until the menu's window is there, whether or not it arrived. The
            // menu chosen from before must be gone first: once, its window, still there for a
            // moment, passed for the new one, and the keys went to the page before it opened.
            if (! waitForMenu (false))
                return false;
            bool open = false;
            for (int attempt = 0; attempt < 3 && ! open; ++attempt)
                open = DesktopDriver::click (layout.avatar())
                       && waitFor ([] { return DesktopDriver::hasWindow ("menu"); }, 4000);
            // The keys go to the menu, as they would from a person: under Xvfb no window
            // manager hands it the focus, and once its keys went to the page behind it.
            if (! open || ! DesktopDriver::focusWindow ("menu"))
                return false;
            for (int i = 0; i <= itemIndex; ++i)
                if (! DesktopDriver::key ("Down"))
                    return false;
            return DesktopDriver::key ("Return");
        };
        actUntil (choose, outcome, "the user menu");
    }

    static bool anyPixelNear (const juce::Image& screen, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& wanted)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (wanted (screen.getPixelAt (x, y)))
                    return true;
        return false;
    }

    /** The green of a default button or a ticked switch. */
    static bool anyGreenNear (const juce::Image& screen, juce::Point<int> centre)
    {
        return anyPixelNear (screen, juce::Rectangle<int> (50, 16).withCentre (centre),
                             [] (juce::Colour c) { return c.getGreen() > 180 && c.getRed() < 100; });
    }

    /** A field with the keyboard focus is outlined in cornflower blue. */
    static bool fieldFocusedAt (juce::Point<int> centre)
    {
        return anyPixelNear (DesktopDriver::screenshot(), juce::Rectangle<int> (860, 56).withCentre (centre),
                             [] (juce::Colour c) { return std::abs (c.getRed() - 100) < 12 && std::abs (c.getGreen() - 149) < 12
                                                          && std::abs (c.getBlue() - 237) < 12; });
    }

    /** The focus ring drawn around a control of a dialog: cornflower blue at its left edge
        (the areas here are worked out from the layout, so the strip allows a few pixels). */
    static bool ringLeftOf (juce::Rectangle<int> control)
    {
        return anyPixelNear (DesktopDriver::screenshot(), { control.getX() - 8, control.getCentreY() - 2, 14, 4 },
                             [] (juce::Colour c) { return std::abs (c.getRed() - 100) < 12 && std::abs (c.getGreen() - 149) < 12
                                                          && std::abs (c.getBlue() - 237) < 12; });
    }

    /** A session bus of the test's own, with a stand-in for the desktop's notification
        server; returns the file it records the notifications in. */
    juce::File startNotificationServer()
    {
        bus = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1" },
                                              sandbox.environment(), sandbox.root().getChildFile ("bus"));
        EXPECT_TRUE (waitFor ([&] { return bus->output().contains ("unix:"); }, 10000)) << bus->output();
        extraEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus->output().upToFirstOccurrenceOf ("\n", false, false).trim().toStdString();
        // Content may not go into the temporary folder, where the sandbox lies.
        extraEnvironment["TMPDIR"] = sandbox.root().getChildFile ("tmp").getFullPathName().toStdString();
        sandbox.root().getChildFile ("tmp").createDirectory();

        const auto record = sandbox.root().getChildFile ("notifications.txt");
        notificationServer = std::make_unique<ChildProcess> (
            std::vector<std::string> { Solvi::test::binary ("notification_server_standin"), record.getFullPathName().toStdString(), "300" },
            environment(), sandbox.root().getChildFile ("standin"));
        EXPECT_TRUE (waitFor ([&] { return notificationServer->output().contains ("ready"); }, 10000)) << notificationServer->output();
        return record;
    }

    juce::File library (const juce::String& family) const { return sandbox.home().getChildFile ("Libraries").getChildFile (family); }

    /** The requests the server has had for the product's files. */
    int contentRequests (int id)
    {
        int n = 0;
        const auto stats = server.stats();
        for (const auto& [path, count] : stats["requests"].items())
            n += juce::String (path).startsWith ("/content/" + juce::String (id) + "/") ? count.get<int>() : 0;
        return n;
    }

    /** A user who accepted the agreement, has both families' libraries checked and signed in
        with depot. */
    void prepareSignedInUser()
    {
        ProgramWindowTest::prepareSignedInUser ([this] (const juce::String& family) { return library (family); });
    }

    void TearDown() override
    {
        ProgramWindowTest::TearDown();

        // Asked to end, the window manager leaves the display as the other tests expect it.
        if (windowManager != nullptr)
        {
            windowManager->sendSignal (SIGTERM);
            windowManager->waitForExit (10000);
        }
    }

    WindowLayout layout;
    std::unique_ptr<ChildProcess> bus, notificationServer, windowManager;
};

TEST_F (AppWindowTest, AgreementSignInAndTheCatalogThenASecondStartAsksNothing)
{
    start();
    ASSERT_NO_FATAL_FAILURE (focusOnceShown (agreementShown));

    // Proceeding without the tick: the refusal, then the agreement again.
    ASSERT_NO_FATAL_FAILURE (clickProceed ("Dialog \"EULA\": You must accept the EULA to continue [OK]"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows (agreementShown, 2), "OK"));
    EXPECT_EQ (count ("Sign-in dialog shown"), 0);

    ASSERT_FALSE (anyGreenNear (DesktopDriver::screenshot(), layout.acceptToggle())) << "the box starts unticked";
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.acceptToggle()),
                                       [this] { return anyGreenNear (DesktopDriver::screenshot(), layout.acceptToggle()); },
                                       "the accept box"));
    ASSERT_NO_FATAL_FAILURE (clickProceed ("Sign-in dialog shown"));

    // The local checks, typed the way a person does: the e-mail field has the focus.
    ASSERT_TRUE (typeText ("a@b.c"));
    ASSERT_TRUE (DesktopDriver::key ("Tab"));
    ASSERT_TRUE (typeText ("12345678"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Sign-in refused: You must enter a valid email address"), "Return"));

    const auto focusPassword = [this]
    {
        actUntil (clickAt (layout.passwordFieldUnderError()), [this] { return fieldFocusedAt (layout.passwordFieldUnderError()); },
                  "a click into the password field");
    };
    ASSERT_NO_FATAL_FAILURE (focusPassword());
    ASSERT_TRUE (DesktopDriver::key ("shift+Tab ctrl+a"));
    ASSERT_TRUE (typeText (server.email()));
    ASSERT_TRUE (DesktopDriver::key ("Tab ctrl+a"));
    ASSERT_TRUE (typeText ("1234567"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Sign-in refused: You must enter a valid password"), "Return"));

    ASSERT_NO_FATAL_FAILURE (focusPassword());
    ASSERT_TRUE (DesktopDriver::key ("ctrl+a"));
    ASSERT_TRUE (typeText ("not the password"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Sign-in refused: Wrong e-mail address or password."), "Return"));

    // The refused password was cleared: what is typed now is all the field holds.
    ASSERT_NO_FATAL_FAILURE (focusPassword());
    ASSERT_TRUE (typeText (server.password()));
    ASSERT_TRUE (DesktopDriver::key ("Return"));
    ASSERT_TRUE (waitFor ([this] { return count ("Family: Zorvan @") > 0 || count ("Sign-in refused") > 3; }, 20000))
        << app->output();
    ASSERT_EQ (count ("Sign-in refused"), 3) << app->output();
    ASSERT_NO_FATAL_FAILURE (closeWindow());

    // The stored session: straight to the catalog, no question on the way.
    start();
    ASSERT_TRUE (waitForLine ("Family: Zorvan @")) << app->output();
    EXPECT_FALSE (app->output().contains ("Dialog \"")) << app->output();
    EXPECT_EQ (count ("Sign-in dialog shown"), 0);
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, TheAgreementAndThenASecondStartsSignInByKeyboardAlone)
{
    start();
    ASSERT_NO_FATAL_FAILURE (focusOnceShown (agreementShown));
    ASSERT_NO_FATAL_FAILURE (acceptAgreementByKeys());
    ASSERT_NO_FATAL_FAILURE (closeWindow());

    // The agreement is accepted, nobody is signed in: the sign-in dialog is the first thing
    // shown, before the window is on the screen, and still takes what is typed.
    start();
    ASSERT_NO_FATAL_FAILURE (focusOnceShown ("Sign-in dialog shown"));
    EXPECT_EQ (count (agreementShown), 0);
    ASSERT_NO_FATAL_FAILURE (signInByKeys());
    ASSERT_TRUE (waitForLine ("Family: Zorvan @")) << app->output();
    EXPECT_EQ (count ("Sign-in refused"), 0);
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, UserMenuOpensTheLogWindowHistoryLicencesAndSignsOut)
{
    start();
    ASSERT_NO_FATAL_FAILURE (focusOnceShown (agreementShown));
    ASSERT_TRUE (waitFor ([&] { return anyGreenNear (DesktopDriver::screenshot(), layout.proceedButton()); }, 10000));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.acceptToggle()),
                                       [this] { return anyGreenNear (DesktopDriver::screenshot(), layout.acceptToggle()); },
                                       "the accept box"));
    ASSERT_NO_FATAL_FAILURE (clickProceed ("Sign-in dialog shown"));
    ASSERT_TRUE (typeText (server.email()));
    ASSERT_TRUE (DesktopDriver::key ("Tab"));
    ASSERT_TRUE (typeText (server.password()));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Family: Zorvan @"), "Return"));

    const juce::String logWindow = "Solvi Depot logging window";
    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (2, [&] { return DesktopDriver::hasWindow (logWindow); }));
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (2, [&] { return ! DesktopDriver::hasWindow (logWindow); }));

    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (1, logShows ("Dialog \"Version History\": ")));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Answered \"Version History\""), "Return"));

    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (3, logShows ("Dialog \"Licensing Information\":")));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Answered \"Licensing Information\""), "Return"));

    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (4, logShows ("Dialog \"Logout\": Logout successful. [Login again | Exit]")));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [this] { return ! app->isRunning(); }, "Exit"));
    const auto exitCode = app->waitForExit (20000);
    ASSERT_TRUE (exitCode.has_value()) << app->output();
    EXPECT_EQ (*exitCode, 0) << "\"Exit\" ends the program";
}

TEST_F (AppWindowTest, ClosingDuringADownloadAsksAndTheFinishedDownloadIsAnnounced)
{
    const auto record = startNotificationServer();

    // The user owns a product whose update is due: it updates itself at the start.
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (Solvi::Paths::appDataFolder().getChildFile ("lastKnownState.json")
                     .replaceWithText (R"([{"id": 1002, "status": 4, "completion": 0.5}])"));

    // Slow enough to close the window while the files come.
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/1002/" }, { "bytesPerSecond", 20000 } }));
    start();
    ASSERT_TRUE (waitForLine ("Download Attempt 1")) << app->output();
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.closeButton()),
                                       logShows ("Dialog \"Quit\": Downloads are currently in progress. Would you like to cancel and exit? [Continue | Exit]"),
                                       "the close button"));
    EXPECT_TRUE (app->isRunning()) << "the question comes first";

    // The download goes on behind the question; its end is announced on the desktop.
    ASSERT_TRUE (server.clearFaults());
    ASSERT_TRUE (waitForLine ("Download completed successfully", 1, 60000)) << app->output();
    ASSERT_TRUE (waitFor ([&] { return record.loadFileAsString().contains ("notify"); }, 20000)) << record.loadFileAsString();
    EXPECT_TRUE (record.loadFileAsString().contains ("Solvi Depot")) << record.loadFileAsString();

    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [this] { return ! app->isRunning(); }, "Exit"));
    EXPECT_EQ (app->waitForExit (20000), std::optional<int> (0));
}

TEST_F (AppWindowTest, WithNotificationsTurnedOffAFinishedDownloadIsNotAnnounced)
{
    const auto record = startNotificationServer();
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (Solvi::Paths::appDataFolder().getChildFile ("lastKnownState.json")
                     .replaceWithText (R"([{"id": 1002, "status": 4, "completion": 0.5}])"));
    {
        Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        settings.set ("/notifications", false);
        ASSERT_TRUE (settings.save());
    }

    // The update runs at the start and ends; a program that has ended has sent everything it
    // was going to (a notification is sent, and answered, before the next event).
    start();
    ASSERT_TRUE (waitForLine ("Download completed successfully", 1, 60000)) << app->output();
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    ASSERT_NO_FATAL_FAILURE (closeWindow());
    EXPECT_FALSE (record.loadFileAsString().contains ("notify")) << record.loadFileAsString();
    EXPECT_TRUE (notificationServer->isRunning()) << "the stand-in was there to be told";
}

//==============================================================================
/** What the screen shows of a card: the colours of its state pill, of its ring and of
    its cover, which is grey until the product is installed. */
struct CardLook
{
    int orange = 0;   // the "unqueue" and "cancel" pills
    int green = 0;    // the "download" and "resume" pills, or the ring of a download
    int amber = 0;    // the ring and the word of a paused download
    int coloured = 0; // strong colours: an installed product's cover
};

bool isOrange (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 70 && c.getGreen() < 140 && c.getBlue() < 90; }
bool isGreen (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 80 && c.getBlue() > 80 && c.getBlue() < 180; }
bool isAmber (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 140 && c.getGreen() < 190 && c.getBlue() < 80; }

CardLook look (const juce::Image& screen, juce::Rectangle<int> area)
{
    CardLook result;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = screen.getPixelAt (x, y);
            result.orange += isOrange (c) ? 1 : 0;
            result.green += isGreen (c) ? 1 : 0;
            result.amber += isAmber (c) ? 1 : 0;
            result.coloured += c.getSaturation() > 0.45f && c.getBrightness() > 0.3f ? 1 : 0;
        }
    return result;
}

/** The total size of a product's files as the reference server holds them. */
juce::int64 productBytes (const Solvi::test::ReferenceServer& server, int id)
{
    juce::int64 total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (server.contentRoot().getChildFile ("products/" + juce::String (id)), true, "*",
                                                            juce::File::findFiles))
        total += entry.getFileSize();
    return total;
}

TEST_F (AppWindowTest, TheCatalogInstallsQueuesStopsChecksRepairsAndUninstalls)
{
    const auto record = startNotificationServer();
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    // An expansion of a plug-in that is not installed, so that it may be uninstalled later.
    ASSERT_EQ (depot ({ "install", "--quiet", "1001" }), 0);

    start();
    // The first family's page (Tramor) once every product's file list has been checked.
    for (const auto* name : { "Tramor", "Tramor_Brass_Sections", "Tramor_Drum_Machines", "Tramor_Lofi_Tapes", "Tramor_Warm_Pads" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Files missing")) << app->output();
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));

    // The plug-in first: it offers its four expansions, with their size.
    juce::int64 expansionBytes = 0;
    for (const auto id : { 2001, 2002, 2003, 2004 })
        expansionBytes += productBytes (server, id);
    const auto installAll = "Dialog \"Install All?\": Do you want to install all expansions for *Tramor*? This would require an additoinal *"
                          + Solvi::formatBytes (expansionBytes, 1000, 1, true) + "* of space for *4* expansions. [Install required | Install all]";
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.pluginInstallButton()), logShows ("Dialog \"Install All?\""), "the plug-in's Install"));
    ASSERT_TRUE (app->output().contains (installAll)) << app->output();

    // "Install required" is the button left of the green one.
    ASSERT_NO_FATAL_FAILURE (clickLeftOfDefaultButton (logShows ("Tramor: Download completed successfully"), "Install required"));
    ASSERT_TRUE (waitForLine ("Dialog \"Install\": Installing Tramor")) << app->output();
    EXPECT_FALSE (app->output().contains (shownName ("Tramor_Warm_Pads: Download Attempt"))) << "the expansions were not asked for";

    // Two cards, slowed down: Drum Machines (second card) downloads, Warm Pads (fourth) waits.
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2002/" }, { "bytesPerSecond", 3000 } }));
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2001/" }, { "bytesPerSecond", 3000 } }));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (1).getCentre()), logShows (shownName ("Tramor_Drum_Machines: Download Attempt 1")), "a card"));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (3).getCentre()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (3))).orange > 20; },
                                       "another card"));

    const auto screen = DesktopDriver::screenshot();
    EXPECT_GT (look (screen, layout.pill (layout.card (3))).orange, 20) << "queued: the pill offers to unqueue";
    EXPECT_EQ (look (screen, layout.cover (layout.card (3))).green, 0) << "queued: no ring yet";
    EXPECT_GT (look (screen, layout.pill (layout.card (1))).orange, 20) << "downloading: the pill offers to cancel";
    const auto ringBefore = look (screen, layout.cover (layout.card (1))).green;
    EXPECT_TRUE (waitFor ([&] { return look (DesktopDriver::screenshot(), layout.cover (layout.card (1))).green > ringBefore; }, 20000))
        << "the ring moves";

    // A third card queued, and taken off the queue again from its card: it never downloads.
    const auto thirdPill = [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (0))); };
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0).getCentre()), [&] { return thirdPill().orange > 20; }, "a third card"));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0).getCentre()),
                                       logShows (shownName ("Dialog \"Cancel\": Stop downloading \"Tramor_Brass_Sections\"? [Continue | Stop]")),
                                       "the queued card"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [&] { return thirdPill().green > 20; }, "Stop"));

    // The queue page lists both while they run; the running one is the first.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.queueButton()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (1, true))).orange > 20; },
                                       "the queue button"));
    EXPECT_GT (look (DesktopDriver::screenshot(), layout.cover (layout.card (0, true))).green, 0) << "the running download's ring";

    // Stopping the running one asks first; its half-written files go.
    const auto drumMachines = library ("Tramor").getChildFile ("Expansions/Drum_Machines");
    ASSERT_TRUE (waitFor ([&] { return ! drumMachines.findChildFiles (juce::File::findFiles, true).isEmpty(); }, 20000))
        << "the download has written part of its files";
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0, true).getCentre()),
                                       logShows (shownName ("Dialog \"Cancel\": Stop downloading \"Tramor_Drum_Machines\"? [Continue | Stop]")),
                                       "the running card"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows (shownName ("Tramor_Drum_Machines: cancelled")), "Stop"));
    ASSERT_TRUE (server.clearFaults());
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Warm_Pads: Download completed successfully"), 1, 60000)) << app->output();
    EXPECT_EQ (count (shownName ("Tramor_Brass_Sections: Download Attempt")), 0) << "the product taken off the queue never downloaded";
    EXPECT_TRUE (waitFor ([&] { return drumMachines.findChildFiles (juce::File::findFiles, true).isEmpty(); }, 10000))
        << "nothing half-written is left";

    // Back on the family page: the stopped card offers to download again, the other is installed.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.familyButton (0)),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (1))).green > 20; },
                                       "the family button"));
    const auto page = DesktopDriver::screenshot();
    const auto installed = look (page, layout.pill (layout.card (3)));
    EXPECT_EQ (installed.orange + installed.green, 0) << "installed: no pill";
    EXPECT_GT (look (page, layout.cover (layout.card (3))).coloured, 500) << "installed: the cover in colour";
    EXPECT_EQ (look (page, layout.cover (layout.card (1))).coloured, 0) << "stopped: the cover stays grey";

    // The finished products are announced.
    EXPECT_TRUE (waitFor ([&] { return record.loadFileAsString().contains (shownName ("Tramor_Warm_Pads")); }, 20000)) << record.loadFileAsString();

    // Zorvan's Bass Foundations (second card): a file damaged on disk, same size and date,
    // found by "Verify" and repaired.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.familyButton (1)),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (0))).green > 20; },
                                       "the Zorvan button"));
    const auto samples = library ("Zorvan").getChildFile ("Expansions/Bass_Foundations/Samples.bank");
    const auto original = server.contentRoot().getChildFile ("products/1001/zorvan/Expansions/Bass_Foundations/Samples.bank");
    ASSERT_TRUE (samples.existsAsFile());
    ASSERT_TRUE (Solvi::test::damageKeepingSizeAndDate (samples));
    const auto chooseFromCardMenu = [this] (int card, int item)
    {
        return [this, card, item]
        {
            if (! DesktopDriver::click (layout.card (card).getCentre()) || ! DesktopDriver::xdotool ({ "click", "3" })
                || ! waitForMenu())
                return false;
            for (int i = 0; i <= item; ++i)
                if (! DesktopDriver::key ("Down"))
                    return false;
            return DesktopDriver::key ("Return");
        };
    };
    // A left click on an installed card does nothing; the right one opens the menu.
    ASSERT_NO_FATAL_FAILURE (actUntil (chooseFromCardMenu (1, 0), logShows (shownName ("Zorvan_Bass_Foundations: Files broken: 1")), "Verify"));
    ASSERT_TRUE (waitForLine (shownName ("Zorvan_Bass_Foundations: Download completed successfully"), 1, 60000)) << app->output();
    EXPECT_TRUE (waitFor ([&] { return samples.loadFileAsString() == original.loadFileAsString(); }, 10000)) << "repaired";

    // Uninstalling asks, then removes it.
    ASSERT_NO_FATAL_FAILURE (actUntil (chooseFromCardMenu (1, 1),
                                       logShows (shownName ("Dialog \"Uninstall\": Are you sure you want to uninstall \"Zorvan_Bass_Foundations\"? [Keep | Uninstall]")),
                                       "Uninstall"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows (shownName ("Deleting product: Zorvan_Bass_Foundations")), "Uninstall"));
    EXPECT_TRUE (waitFor ([&] { return ! samples.exists(); }, 20000));
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}
TEST_F (AppWindowTest, EveryStepFromTheFirstStartToASecondOneByKeyboardAloneUnderAWindowManager)
{
    ASSERT_NO_FATAL_FAILURE (startWindowManager());
    start();
    ASSERT_TRUE (waitForLine (agreementShown)) << app->output();
    ASSERT_NO_FATAL_FAILURE (waitUntilTheWindowIsActive());
    ASSERT_NO_FATAL_FAILURE (acceptAgreementByKeys());

    ASSERT_NO_FATAL_FAILURE (signInByKeys());
    for (const auto* name : { "Tramor", "Tramor_Brass_Sections", "Tramor_Drum_Machines", "Tramor_Lofi_Tapes", "Tramor_Warm_Pads" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Files missing")) << app->output();

    // Tab through the sidebar and the header to the plug-in's Install: the ring moves with
    // every press. Return asks to install the expansions too, and Return says yes.
    ASSERT_NO_FATAL_FAILURE (moveRingTo (layout.pluginInstallButtonArea(), "Tab", "the plug-in's Install"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows ("Dialog \"Install All?\""), "Return on Install"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows (shownName ("Tramor_Warm_Pads: Download Attempt 1")), "Return on \"Install all\""));
    for (const auto* name : { "Tramor", "Tramor_Brass_Sections", "Tramor_Drum_Machines", "Tramor_Lofi_Tapes", "Tramor_Warm_Pads" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Download completed successfully", 1, 60000)) << app->output();

    // On to the cards, and along their row with the arrows.
    ASSERT_NO_FATAL_FAILURE (moveRingTo (layout.card (0), "Tab", "the first card"));
    ASSERT_TRUE (DesktopDriver::key ("Right"));
    ASSERT_TRUE (waitFor ([this] { return ringLeftOf (layout.card (1)) && ! ringLeftOf (layout.card (0)); }, 10000)) << "Right moves to the next card";

    // The Menu key opens the card's menu below it, Escape closes it again.
    ASSERT_TRUE (DesktopDriver::key ("Menu"));
    ASSERT_TRUE (waitForMenu()) << "the menu opened";
    ASSERT_TRUE (DesktopDriver::key ("Escape"));
    ASSERT_TRUE (waitForMenu (false)) << "Escape closed it";

    // A file of the second card's product damaged on disk, same size and date: Shift+F10,
    // the menu's first item (Verify) and Return find and repair it.
    // The first run made the library where it chose: the file is found by its place in it.
    juce::File damaged, original;
    const auto content = server.contentRoot().getChildFile ("products/2002/tramor");
    for (const auto& entry : juce::RangedDirectoryIterator (content, true, "*", juce::File::findFiles))
    {
        original = entry.getFile();
        break;
    }
    const auto inLibrary = original.getRelativePathFrom (content);
    for (const auto& entry : juce::RangedDirectoryIterator (sandbox.home(), true, original.getFileName(), juce::File::findFiles))
        if (entry.getFile().getFullPathName().endsWith ("/" + inLibrary))
            damaged = entry.getFile();
    ASSERT_TRUE (damaged.existsAsFile()) << inLibrary;
    ASSERT_TRUE (Solvi::test::damageKeepingSizeAndDate (damaged));
    ASSERT_TRUE (DesktopDriver::key ("shift+F10"));
    ASSERT_TRUE (waitForMenu()) << "Shift+F10 opened the menu";
    ASSERT_TRUE (DesktopDriver::key ("Down Return"));
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Drum_Machines: Files broken: 1"))) << app->output();
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Drum_Machines: Download completed successfully"), 2, 60000)) << app->output();
    EXPECT_TRUE (waitFor ([&] { return damaged.hasIdenticalContentTo (original); }, 10000)) << "repaired";

    // Back up to the avatar, its menu, "Log out" and "Exit".
    ASSERT_NO_FATAL_FAILURE (moveRingTo (layout.avatarArea(), "shift+Tab", "the avatar"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [] { return DesktopDriver::hasWindow ("menu"); }, "Return on the avatar"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Down Down Down Down Down Return"),
                                       logShows ("Dialog \"Logout\": Logout successful. [Login again | Exit]"), "Log out"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [this] { return ! app->isRunning(); }, "Exit"));
    const auto exitCode = app->waitForExit (20000);
    ASSERT_TRUE (exitCode.has_value()) << app->output();
    EXPECT_EQ (*exitCode, 0);

    // The second start asks for the sign-in, on the e-mail field, before the window is active.
    start();
    ASSERT_TRUE (waitForLine ("Sign-in dialog shown")) << app->output();
    ASSERT_NO_FATAL_FAILURE (waitUntilTheWindowIsActive());
    EXPECT_EQ (count (agreementShown), 0);
    ASSERT_NO_FATAL_FAILURE (signInByKeys());
    ASSERT_TRUE (waitForLine (shownName ("Zorvan_Bass_Foundations: Files missing"))) << app->output();

    // Ctrl+2 is the second family; Ctrl+F and a name leave one card, Escape brings all back.
    ASSERT_TRUE (DesktopDriver::key ("ctrl+2"));
    ASSERT_TRUE (waitFor ([this] { return ringLeftOf (layout.familyButtonArea (1)); }, 10000)) << "Zorvan's button has the focus";
    const auto secondCardShown = [this] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (1))).green > 20; };
    ASSERT_TRUE (waitFor (secondCardShown, 10000)) << "Zorvan's cards";
    ASSERT_TRUE (DesktopDriver::key ("ctrl+f"));
    ASSERT_TRUE (typeText ("Bass Foundations Extra"));
    ASSERT_TRUE (waitFor ([&] { return ! secondCardShown(); }, 10000)) << "one card is left";
    ASSERT_TRUE (DesktopDriver::key ("Escape"));
    ASSERT_TRUE (waitFor (secondCardShown, 10000)) << "Escape cleared the search";

    // The window manager's Alt+F4 closes the window; nothing runs, so nothing is asked.
    ASSERT_TRUE (DesktopDriver::key ("alt+F4"));
    const auto secondExit = app->waitForExit (20000);
    ASSERT_TRUE (secondExit.has_value()) << app->output();
    EXPECT_EQ (*secondExit, 0);
}

TEST_F (AppWindowTest, APausedDownloadSendsNothingKeepsItsPartSurvivesARestartPausedAndResumes)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2002/" }, { "bytesPerSecond", 4000 } }));
    const auto requestsFor2002 = [this] { return contentRequests (2002); };
    const auto drumMachines = library ("Tramor").getChildFile ("Expansions/Drum_Machines");
    const auto written = [&] { return drumMachines.findChildFiles (juce::File::findFiles, true).size(); };
    const auto drumCard = [&] { return look (DesktopDriver::screenshot(), layout.card (1)); };

    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (1).getCentre()), logShows (shownName ("Tramor_Drum_Machines: Download Attempt 1")), "the card"));
    ASSERT_TRUE (waitFor ([&] { return written() > 0; }, 20000)) << "the download has written part of its files";

    // "Pause", the first item a downloading card's menu lets one choose.
    const auto at = layout.card (1).getCentre();
    ASSERT_NO_FATAL_FAILURE (actUntil ([&] { return DesktopDriver::xdotool ({ "mousemove", std::to_string (at.x), std::to_string (at.y), "click", "3" })
                                                    && waitForMenu() && DesktopDriver::key ("Down") && DesktopDriver::key ("Return"); },
                                       logShows (shownName ("Tramor_Drum_Machines: paused")), "Pause"));
    ASSERT_TRUE (waitFor ([&] { return drumCard().amber > 50; }, 10000)) << "the card says it is paused";
    const auto asked = requestsFor2002();
    const auto kept = written();
    keepScreen ("card-paused", layout.window);

    // Nothing comes while it is paused, not even after the program has ended and started again.
    ASSERT_NO_FATAL_FAILURE (closeWindow());
    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_TRUE (waitFor ([&] { return drumCard().amber > 50; }, 10000)) << "still paused after the restart";
    EXPECT_EQ (count (shownName ("Tramor_Drum_Machines: Download Attempt")), 0);
    EXPECT_EQ (requestsFor2002(), asked);
    EXPECT_EQ (written(), kept) << "the part is kept";

    // The queue page lists it; a click on its card resumes it, and it finishes.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.queueButton()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.card (0, true)).amber > 50; }, "the queue button"));
    keepScreen ("queue-paused", layout.window);
    ASSERT_TRUE (server.clearFaults());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0, true).getCentre()),
                                       logShows (shownName ("Tramor_Drum_Machines: Download completed successfully")), "the paused card"));
    EXPECT_GT (requestsFor2002(), asked);
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, TheQueueIsReorderedFromACardsMenuAndByADragOnTheQueuePageAndFetchedInThatOrder)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    // Brass Sections (card 0) runs, slowed; Drum Machines, Lofi Tapes and Warm Pads (cards
    // 1 to 3, ids 2002, 2003, 2001) wait behind it in that order.
    for (const auto* prefix : { "/content/2004/", "/content/2002/", "/content/2003/", "/content/2001/" })
        ASSERT_TRUE (server.addFault ({ { "prefix", prefix }, { "bytesPerSecond", 2000 } }));

    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0).getCentre()), logShows (shownName ("Tramor_Brass_Sections: Download Attempt 1")), "a card"));
    for (const auto card : { 1, 2, 3 })
        ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (card).getCentre()),
                                           [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (card))).orange > 20; }, "a waiting card"));

    // Warm Pads to the front from its card's menu: below "Pause" comes the first move.
    const auto warm = layout.card (3).getCentre();
    ASSERT_NO_FATAL_FAILURE (actUntil ([&] { return DesktopDriver::xdotool ({ "mousemove", std::to_string (warm.x), std::to_string (warm.y), "click", "3" })
                                                    && waitForMenu() && DesktopDriver::key ("Down Down Return"); },
                                       logShows ("Moved in the queue: " + shownName ("Tramor_Warm_Pads") + " to place 1 of 4"), "Move to Front"));

    // On the queue page, in the queue's order: Brass Sections, Warm Pads, Drum Machines,
    // Lofi Tapes. Lofi Tapes is dragged before Drum Machines; the line shows where it lands
    // before the button is let go.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.queueButton()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (3, true))).orange > 20; }, "the queue button"));
    const auto gap = juce::Rectangle<int>::leftTopRightBottom (layout.card (1, true).getRight() + 2, layout.card (2, true).getY(),
                                                               layout.card (2, true).getX() - 2, layout.card (2, true).getBottom());
    const auto lineShown = [&] { return look (DesktopDriver::screenshot(), gap).green > 100; };
    EXPECT_FALSE (lineShown()) << "no line before the drag";
    const auto questionsBefore = count ("Dialog \"");

    // A short drag that ends on its own card moves nothing, and is no click either, which
    // would ask whether to take Drum Machines off the queue.
    const auto drum = layout.card (2, true).getCentre();
    ASSERT_TRUE (DesktopDriver::drag (drum, drum + juce::Point<int> (25, 0), [] { return true; }));

    bool lineWasShown = false;
    ASSERT_NO_FATAL_FAILURE (actUntil ([&] { return DesktopDriver::drag (layout.card (3, true).getCentre(), layout.card (2, true).getTopLeft() + juce::Point<int> (12, 90),
                                                                         [&]
                                                                         {
                                                                             lineWasShown = waitFor (lineShown, 10000);
                                                                             keepScreen ("queue-drag", layout.window);
                                                                             return lineWasShown;
                                                                         }); },
                                       logShows ("Moved in the queue: " + shownName ("Tramor_Lofi_Tapes") + " to place 3 of 4"), "the drag"));
    EXPECT_TRUE (lineWasShown) << "the line showed the place";
    EXPECT_TRUE (waitFor ([&] { return ! lineShown(); }, 10000)) << "the line goes with the drop";
    EXPECT_EQ (count ("Moved in the queue: "), 2) << app->output();
    EXPECT_EQ (count ("Dialog \""), questionsBefore) << "a drag is no click\n" << app->output();

    // Brass Sections paused, the others run at full speed in their new order.
    ASSERT_TRUE (server.clearFaults());
    const auto requestsBefore = server.requests().size();
    const auto brass = layout.card (0, true).getCentre();
    ASSERT_NO_FATAL_FAILURE (actUntil ([&] { return DesktopDriver::xdotool ({ "mousemove", std::to_string (brass.x), std::to_string (brass.y), "click", "3" })
                                                    && waitForMenu() && DesktopDriver::key ("Down Return"); },
                                       logShows (shownName ("Tramor_Brass_Sections: paused")), "Pause"));
    for (const auto* name : { "Tramor_Warm_Pads", "Tramor_Lofi_Tapes", "Tramor_Drum_Machines" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Download completed successfully", 1, 60000)) << app->output();

    const auto firstRequestFor = [&, log = server.requests()] (int id)
    {
        for (auto i = requestsBefore; i < log.size(); ++i)
            if (juce::String (log[i].value ("path", std::string())).startsWith ("/content/" + juce::String (id) + "/"))
                return (int) i;
        return -1;
    };
    EXPECT_GE (firstRequestFor (2001), 0);
    EXPECT_LT (firstRequestFor (2001), firstRequestFor (2003)) << "Warm Pads, moved to the front, came first";
    EXPECT_LT (firstRequestFor (2003), firstRequestFor (2002)) << "Lofi Tapes, dragged before Drum Machines, came before it";
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, OutsideTheDownloadWindowTheQueuePageShowsWhatWaitsAndStartNowFetchesIt)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    // A window that is closed now: it opens in two hours, for an hour.
    const auto now = juce::Time::getCurrentTime();
    const auto minute = now.getHours() * 60 + now.getMinutes();
    const DownloadWindow hours { true, (minute + 120) % (24 * 60), (minute + 180) % (24 * 60) };
    {
        Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        hours.write (settings);
        ASSERT_TRUE (settings.save());
    }

    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    // Drum Machines and Lofi Tapes (cards 1 and 2, ids 2002 and 2003) asked for: both wait.
    for (const auto& [card, name] : { std::pair (1, "Tramor_Drum_Machines"), std::pair (2, "Tramor_Lofi_Tapes") })
        ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (card).getCentre()),
                                           logShows ("Waiting for the download window (" + hours.describe() + "): " + shownName (name)), "a card"));

    // The queue page lists both as waiting cards, under the reason and its button.
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.queueButton()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (1, true))).orange > 20; }, "the queue button"));
    const auto screen = DesktopDriver::screenshot();
    EXPECT_GT (look (screen, layout.pill (layout.card (0, true))).orange, 20) << "the first held card offers to unqueue";
    const auto header = juce::Rectangle<int> (layout.headerWidth() - 132, 26).withPosition (layout.inContent (168 + 56 + 132, 28));
    juce::Rectangle<int> startNow;
    for (int y = header.getY(); y < header.getBottom(); ++y)
        for (int x = header.getX(); x < header.getRight(); ++x)
            if (isGreen (screen.getPixelAt (x, y)))
                startNow = startNow.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : startNow.getUnion ({ x, y, 1, 1 });
    ASSERT_GT (startNow.getWidth(), 30) << "the green \"Start now\" beside the reason";
    keepScreen ("queue-held", layout.window);
    EXPECT_EQ (contentRequests (2002) + contentRequests (2003), 0) << "nothing fetched outside the window";

    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (startNow.getCentre()), logShows ("Started now by a click"), "Start now"));
    for (const auto* name : { "Tramor_Drum_Machines", "Tramor_Lofi_Tapes" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Download completed successfully", 1, 60000)) << app->output();
    EXPECT_GT (contentRequests (2002), 0);
    EXPECT_GT (contentRequests (2003), 0);
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, ASignOutInTheMiddleOfTheSecondOfThreeAndASignInFinishAllThreeInOrderFetchingLittleTwice)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2004/" }, { "bytesPerSecond", 3000 } }));
    const auto contentBytes = [this] { return server.stats().value ("contentBodyBytes", (juce::int64) -1); };

    // Warm Pads (the fourth card), Brass Sections (the first, slowed, the largest) and Drum
    // Machines (the second), in that order.
    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    const auto before = contentBytes();
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (3).getCentre()), logShows (shownName ("Tramor_Warm_Pads: Download Attempt 1")), "a card"));
    for (const auto card : { 0, 1 })
        ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (card).getCentre()),
                                           [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (card))).orange > 20; }, "a waiting card"));
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Warm_Pads: Download completed successfully"))) << app->output();
    // Half of Brass Sections is more than the tenth of the three that fetching it again may cost.
    ASSERT_TRUE (waitFor ([&] { return contentBytes() - before >= productBytes (server, 2001) + productBytes (server, 2004) / 2; }, 60000))
        << "half of Brass Sections has come";

    // Signed out and in again, at full speed from then on.
    ASSERT_NO_FATAL_FAILURE (chooseFromUserMenu (4, logShows ("Dialog \"Logout\": Logout successful. [Login again | Exit]")));
    ASSERT_TRUE (server.clearFaults());
    const auto requestsBefore = server.requests().size();
    ASSERT_NO_FATAL_FAILURE (clickLeftOfDefaultButton (logShows ("Sign-in dialog shown"), "Login again"));
    // The address stays filled in: the password is all that is asked.
    ASSERT_TRUE (waitFor ([this] { return fieldFocusedAt (layout.passwordField()); }, 10000)) << "the password field has the focus";
    ASSERT_TRUE (typeText (server.password()));
    ASSERT_TRUE (DesktopDriver::key ("Return"));

    for (const auto* name : { "Tramor_Brass_Sections", "Tramor_Drum_Machines" })
        ASSERT_TRUE (waitForLine (shownName (name) + ": Download completed successfully", 1, 60000)) << app->output();
    EXPECT_EQ (count (shownName ("Tramor_Warm_Pads: Download Attempt")), 1) << "the finished one is not fetched again";

    const auto sizes = productBytes (server, 2001) + productBytes (server, 2004) + productBytes (server, 2002);
    EXPECT_LT (contentBytes() - before, sizes * 11 / 10) << "the part of the second was taken up, not fetched again";
    const auto firstRequestFor = [&, log = server.requests()] (int id)
    {
        for (auto i = requestsBefore; i < log.size(); ++i)
            if (juce::String (log[i].value ("path", std::string())).startsWith ("/content/" + juce::String (id) + "/"))
                return (int) i;
        return -1;
    };
    EXPECT_GE (firstRequestFor (2004), 0) << "Brass Sections was taken up after the sign-in\n" << app->output();
    EXPECT_LT (firstRequestFor (2004), firstRequestFor (2002)) << "the order is kept";
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, BesideARunningDepotTheWindowShowsItsQueueReadOnlyAndTakesItOverWhenDepotEnds)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2002/" }, { "bytesPerSecond", 2000 } }));
    const auto askedFor2002 = [this]
    {
        const auto stats = server.stats();
        for (const auto& [path, count] : stats["requests"].items())
            if (juce::String (path).startsWith ("/content/2002/"))
                return true;
        return false;
    };

    // depot, started from a terminal, downloads Drum Machines, slowly.
    ChildProcess terminal ({ Solvi::test::binary ("depot"), "install", "--quiet", "2002" }, environment(), sandbox.root().getChildFile ("terminal"));
    ASSERT_TRUE (waitFor (askedFor2002, 20000)) << terminal.output();
    EXPECT_EQ (Solvi::SingleInstanceLock::holderOf ("Solvi_Depot"), "depot");

    start();
    ASSERT_TRUE (waitForLine ("Queue shown read-only: depot is running this queue; Solvi Depot takes over when it ends.")) << app->output();
    keepScreen ("queue-run-by-depot", layout.window);
    EXPECT_TRUE (terminal.isRunning()) << "the window left depot alone";

    // Once depot has ended, the window signs in and continues what depot left.
    terminal.sendSignal (SIGKILL);
    EXPECT_EQ (terminal.waitForExit (10000), -SIGKILL);
    ASSERT_TRUE (server.clearFaults());
    ASSERT_TRUE (waitForLine ("depot let go of the queue: the window runs it now")) << app->output();
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Drum_Machines: Download completed successfully"), 1, 60000)) << app->output();
    const auto output = app->output();
    EXPECT_LT (output.indexOf ("depot let go of the queue"), output.indexOf ("Catalog answered")) << "no sign-in beside depot";
    EXPECT_EQ (count (shownName ("Tramor_Drum_Machines: Download Attempt")), 1) << "one download, by the window";
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, ALibraryDriveThatFillsUpStopsTheDownloadWithADialogThatNamesTheDriveAndPausesTheCard)
{
    // Without root: a small memory file system over the library, in a mount table the
    // program shares with the test alone.
    Solvi::test::PrivateMounts mounts (sandbox.root().getChildFile ("mounts"));
    if (! mounts.available())
        SOLVI_SKIP_WITHOUT ("user namespaces", "no mount table of its own for an ordinary user");
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    const auto tramor = library ("Tramor");
    ASSERT_TRUE (mounts.mountMemory (tramor, 1024 * 1024));
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2002/" }, { "bytesPerSecond", 4000 } }));

    ASSERT_TRUE (startProgram (mounts.prefix()));
    layout.window = window;
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (1).getCentre()), logShows (shownName ("Tramor_Drum_Machines: Download Attempt 1")), "the card"));
    const auto parts = [&] { return mounts.seen (tramor).findChildFiles (juce::File::findFiles, true, ".*.part").size(); };
    ASSERT_TRUE (waitFor ([&] { return parts() > 0; }, 20000)) << "a part is on the drive\n" << app->output();

    // The drive fills up behind the free-space check's back.
    ASSERT_TRUE (mounts.run ({ "sh", "-c", "cat /dev/zero > \"$0\" 2>/dev/null; test -s \"$0\"", tramor.getChildFile ("filler").getFullPathName().toStdString() }));
    ASSERT_TRUE (waitForLine ("Dialog \"Error\": Not enough space on " + tramor.getFullPathName() + " for " + shownName ("Tramor_Drum_Machines") + ": ", 1, 60000))
        << app->output();
    keepScreen ("disk-full", layout.window);

    // Once the dialog is gone, the card says the download waits, its part kept.
    const auto drumCard = [&] { return look (DesktopDriver::screenshot(), layout.card (1)); };
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [&] { return drumCard().amber > 50; }, "OK"));
    EXPECT_GT (parts(), 0) << "the part stays";
    EXPECT_EQ (count (shownName ("Tramor_Drum_Machines: Download completed")), 0);
}

TEST_F (AppWindowTest, ExitDuringADownloadKeepsTheQueueTheNextStartFinishesItAndAnnouncesTheWholeBatch)
{
    const auto record = startNotificationServer();
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2004/" }, { "bytesPerSecond", 30000 } }));
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/2002/" }, { "bytesPerSecond", 4000 } }));

    // Brass Sections (first card) finishes; Drum Machines (second), queued behind it and
    // slowed, is on its way.
    start();
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (0).getCentre()), logShows (shownName ("Tramor_Brass_Sections: Download Attempt 1")), "a card"));
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.card (1).getCentre()),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (1))).orange > 20; }, "another card"));
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Brass_Sections: Download completed successfully"))) << app->output();
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Drum_Machines: Download Attempt 1"))) << app->output();
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.closeButton()), logShows ("Dialog \"Quit\""), "the close button"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), [this] { return ! app->isRunning(); }, "Exit"));
    EXPECT_EQ (app->waitForExit (20000), std::optional<int> (0));
    EXPECT_FALSE (record.loadFileAsString().contains ("notify")) << "the batch had not ended\n" << app->output();

    ASSERT_TRUE (server.clearFaults());
    start();
    ASSERT_TRUE (waitForLine ("Continuing from an earlier run: " + shownName ("Tramor_Drum_Machines") + " (install)")) << app->output();
    ASSERT_TRUE (waitForLine (shownName ("Tramor_Drum_Machines: Download completed successfully"), 1, 60000)) << app->output();
    EXPECT_EQ (count (shownName ("Tramor_Brass_Sections: Download Attempt")), 0) << "the finished one is not fetched again";
    EXPECT_TRUE (waitFor ([&] { return record.loadFileAsString().contains (shownName ("Tramor_Brass_Sections") + " and "
                                                                                     + shownName ("Tramor_Drum_Machines") + " have completed downloading"); }, 20000))
        << "both, though one finished in the earlier run:\n" << record.loadFileAsString();
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}
} // namespace

TEST_F (AppWindowTest, TheStoredCatalogIsDrawnAtOnceUntilTheServersReplacesItAndNeverForAnotherAccount)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser());
    const auto storedFile = Solvi::Paths::appDataFolder().getChildFile ("lastCatalog.json");
    const auto lineAfter = [this] (const juce::String& start)
    { return app->output().fromFirstOccurrenceOf (start, true, false).upToFirstOccurrenceOf ("\n", false, false); };

    // The first start has nothing stored: the server's catalog is drawn, then stored.
    start();
    ASSERT_TRUE (waitForLine ("Catalog answered: ")) << app->output();
    const auto answered = lineAfter ("Catalog answered: ");
    EXPECT_EQ (count ("Stored catalog shown"), 0);
    ASSERT_TRUE (waitForLine ("Catalog first drawn")) << app->output();
    EXPECT_TRUE (lineAfter ("Catalog first drawn").endsWith ("(answer)")) << app->output();
    ASSERT_NO_FATAL_FAILURE (closeWindow());
    ASSERT_TRUE (storedFile.existsAsFile());

    // Offline: the server refuses the catalog, and the stored one, drawn before any answer,
    // stays. One product fewer in it shows which of the two the window read.
    auto document = nlohmann::json::parse (storedFile.loadFileAsString().fromFirstOccurrenceOf ("\n", false, false).toStdString());
    auto& expansions = document["data"]["zorvan"]["exp"];
    ASSERT_GT (expansions.size(), 1u);
    expansions.erase (expansions.begin());
    const auto header = storedFile.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (storedFile.replaceWithText (header + "\n" + juce::String (document.dump())));
    const auto storedCount = answered.fromFirstOccurrenceOf (": ", false, false).getIntValue() - 1;

    ASSERT_TRUE (server.addFault ({ { "prefix", "/products/owned" }, { "statuses", { 503 } }, { "times", 100 } }));
    start();
    ASSERT_TRUE (waitForLine ("Catalog not answered: HTTP 503; the stored one stays")) << app->output();
    EXPECT_EQ (lineAfter ("Stored catalog shown: "), "Stored catalog shown: " + juce::String (storedCount) + " products");
    EXPECT_TRUE (lineAfter ("Catalog first drawn").endsWith ("(stored)")) << app->output();
    EXPECT_LT (app->output().indexOf ("Catalog first drawn"), app->output().indexOf ("Catalog not answered")) << app->output();
    EXPECT_EQ (count ("Catalog answered: "), 0);
    EXPECT_EQ (count ("Sign-in dialog shown"), 0);
    keepScreen ("catalog-stored-offline", window);
    ASSERT_NO_FATAL_FAILURE (closeWindow());

    // Online again: drawn from disk first, then replaced by the server's, which is stored.
    ASSERT_TRUE (server.clearFaults());
    start();
    ASSERT_TRUE (waitForLine ("Catalog answered: ")) << app->output();
    EXPECT_EQ (lineAfter ("Catalog answered: "), answered);
    EXPECT_TRUE (lineAfter ("Catalog first drawn").endsWith ("(stored)")) << app->output();
    EXPECT_LT (app->output().indexOf ("Stored catalog shown"), app->output().indexOf ("Catalog answered")) << app->output();
    keepScreen ("catalog-answered", window);
    ASSERT_NO_FATAL_FAILURE (closeWindow());
    EXPECT_EQ (storedFile.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false), header);

    // Another account's catalog is never drawn, even while the server does not answer.
    ASSERT_TRUE (storedFile.replaceWithText ("{\"account\":\"someone.else@example.com\"}\n"
                                             + storedFile.loadFileAsString().fromFirstOccurrenceOf ("\n", false, false)));
    ASSERT_TRUE (server.addFault ({ { "prefix", "/products/owned" }, { "statuses", { 503 } }, { "times", 100 } }));
    start();
    ASSERT_TRUE (waitForLine ("Catalog not answered: HTTP 503")) << app->output();
    EXPECT_EQ (count ("Stored catalog shown"), 0) << app->output();
    EXPECT_EQ (count ("Catalog first drawn"), 0) << app->output();
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}

TEST_F (AppWindowTest, WithTheServerDownTheLastCatalogWorksOfflineAndRefreshesOnceTheServerIsBack)
{
    // A server stopped and started again, which must know the session it made before.
    Solvi::test::ReferenceServer::Options own;
    own.privateState = true;
    Solvi::test::ReferenceServer restartable (own);
    ASSERT_TRUE (restartable.ok());
    restartable.setEnvironment();
    ASSERT_NO_FATAL_FAILURE (ProgramWindowTest::prepareSignedInUser ([this] (const juce::String& family) { return library (family); }, &restartable));
    // Two installed expansions, and with them the stored catalog and the cached file lists;
    // one of them damaged where only a deep check sees it.
    ASSERT_EQ (depot ({ "install", "--quiet", "1001", "1002" }), 0);
    const auto damaged = library ("Zorvan").getChildFile ("Expansions/Bass_Foundations/Samples.bank");
    const auto original = damaged.loadFileAsString();
    ASSERT_TRUE (Solvi::test::damageKeepingSizeAndDate (damaged));
    const auto samples = library ("Zorvan").getChildFile ("Expansions/Cinematic_Textures/Samples.bank");
    ASSERT_TRUE (samples.existsAsFile());
    const auto offlineLabel = juce::Rectangle<int> (70, 20).withPosition (layout.inContent (49, 116));
    const auto showsOffline = [&] { return look (DesktopDriver::screenshot(), offlineLabel.translated (window.getX(), window.getY())).amber > 5; };

    restartable.stop();
    start();
    ASSERT_TRUE (waitForLine ("Offline: ")) << app->output();
    EXPECT_TRUE (waitForLine ("Stored catalog shown: ")) << app->output();
    EXPECT_EQ (count ("Sign-in dialog shown"), 0) << "no answer is no refusal";
    EXPECT_TRUE (waitFor (showsOffline, 10000)) << "the sidebar says so";
    keepScreen ("offline-sidebar", window);

    // The user menu says so too; its "Check for updates" (below the line that says so) signs
    // in at once.
    ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
    const auto openMenu = [this]
    {
        return DesktopDriver::click (layout.avatar()) && waitFor ([] { return DesktopDriver::hasWindow ("menu"); }, 4000);
    };
    ASSERT_NO_FATAL_FAILURE (actUntil (openMenu, [] { return DesktopDriver::hasWindow ("menu"); }, "the avatar"));
    keepScreen ("offline-user-menu", window.withWidth (window.getWidth() + 300));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Down Return"), logShows ("Offline: signing in again now"), "Check for updates"));

    // What needs no server: the deep check finds the damage, and its repair waits; the
    // other expansion is uninstalled.
    ASSERT_NO_FATAL_FAILURE (showTramorsDrumMachines());
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (layout.familyButton (1)),
                                       [&] { return look (DesktopDriver::screenshot(), layout.pill (layout.card (0))).green > 20; },
                                       "the Zorvan button"));
    const auto chooseFromCardMenu = [this] (int card, int item)
    {
        return [this, card, item]
        {
            if (! DesktopDriver::click (layout.card (card).getCentre()) || ! DesktopDriver::xdotool ({ "click", "3" }) || ! waitForMenu())
                return false;
            for (int i = 0; i <= item; ++i)
                if (! DesktopDriver::key ("Down"))
                    return false;
            return DesktopDriver::key ("Return");
        };
    };
    ASSERT_NO_FATAL_FAILURE (actUntil (chooseFromCardMenu (1, 0), logShows (shownName ("Repair waits for the server: Zorvan_Bass_Foundations")), "Verify"));
    EXPECT_EQ (count (shownName ("Zorvan_Bass_Foundations: Download Attempt")), 0) << "no download while offline";
    ASSERT_NO_FATAL_FAILURE (actUntil (chooseFromCardMenu (3, 1), logShows (shownName ("Dialog \"Uninstall\": Are you sure you want to uninstall \"Zorvan_Cinematic_Textures\"")),
                                       "Uninstall"));
    ASSERT_NO_FATAL_FAILURE (actUntil (pressKeys ("Return"), logShows (shownName ("Deleting product: Zorvan_Cinematic_Textures")), "Uninstall"));
    EXPECT_TRUE (waitFor ([&] { return ! samples.exists(); }, 20000));

    // The server comes back: the next try signs in and the server's catalog replaces the
    // stored one, in the same run.
    ASSERT_TRUE (restartable.restart());
    // The tries wait longer each time: the next may be a minute away.
    ASSERT_TRUE (waitForLine ("Online: signed in again", 1, 120000)) << app->output();
    ASSERT_TRUE (waitForLine ("Catalog answered: ")) << app->output();
    ASSERT_TRUE (waitForLine (shownName ("Continuing from an earlier run: Zorvan_Bass_Foundations (repair)"))) << app->output();
    EXPECT_TRUE (waitFor ([&] { return damaged.loadFileAsString() == original; }, 30000)) << "repaired once the server was back";
    EXPECT_TRUE (waitFor ([&] { return ! showsOffline(); }, 10000)) << "the sidebar no longer says offline";
    EXPECT_GE (count ("Offline: signing in again in "), 1) << "the try before the server came back waited longer";
    EXPECT_EQ (count ("Sign-in dialog shown"), 0);
    ASSERT_NO_FATAL_FAILURE (closeWindow());

    // A session the server answers and refuses is no offline start: it asks for a sign-in.
    const auto cookies = Solvi::Paths::appDataFolder().getChildFile ("cookies_depot.json");
    auto jar = nlohmann::json::parse (cookies.loadFileAsString().toStdString());
    ASSERT_FALSE (jar.empty());
    for (auto& cookie : jar)
        cookie["value"] = "no-such-session";
    ASSERT_TRUE (cookies.replaceWithText (jar.dump()));
    start();
    ASSERT_TRUE (waitForLine ("Sign-in dialog shown")) << app->output();
    EXPECT_EQ (count ("Offline: "), 0) << app->output();
    EXPECT_FALSE (showsOffline());
    ASSERT_NO_FATAL_FAILURE (closeWindow());
}
