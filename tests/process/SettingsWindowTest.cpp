// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page of the real program on the test's X display, driven with the pointer
// and the keyboard; extra drives are file systems mounted for the program alone, in a
// mount namespace of its own. What it did is judged by its log lines.
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/linux/NamedEvent.h"
#include "settings/JsonFile.h"
#include "support/DesktopDriver.h"
#include "support/PrivateMounts.h"
#include "support/ProgramWindowTest.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace
{
using Solvi::test::ChildProcess;
using Solvi::test::DesktopDriver;
using Solvi::test::titleBarHeight;
using Solvi::test::waitFor;
using Solvi::test::windowTitle;

/** Where the settings page's widgets are, from the window's bounds. The page lies beside
    the 168-px sidebar, 28 px down; its panels are 650 wide, 35 apart, in one column unless
    two fit beside its 12-px scroll bar. */
struct SettingsLayout
{
    juce::Rectangle<int> window;

    juce::Rectangle<int> content() const { return window.withTrimmedTop (titleBarHeight); }
    juce::Point<int> inPage (int x, int y) const { return content().getPosition() + juce::Point<int> (168 + x, 28 + y); }
    bool twoColumns() const { return content().getWidth() - 182 - 12 >= 2 * 650 + 35; }
    juce::Point<int> settingsButton() const { return content().getPosition() + juce::Point<int> (84, content().getHeight() - 57 + 19); }

    /** The "Move" button of family row `index` (families in name order). */
    juce::Point<int> familyMove (int index) const
    {
        const auto panelY = twoColumns() ? 169 + 35 : 74 + 35 + 169 + 35;
        return inPage (30 + 590 - 87 / 2, panelY + 54 + 50 * index + 5 + 13);
    }
};

class SettingsWindowTest : public Solvi::test::ProgramWindowTest
{
protected:
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // Content may not go into the temporary folder, where the sandbox lies.
        extraEnvironment["TMPDIR"] = sandbox.root().getChildFile ("tmp").getFullPathName().toStdString();
        sandbox.root().getChildFile ("tmp").createDirectory();
    }

    /** Starts the program, after `mounts` (shell commands run in its mount namespace when
        given), and waits for its window. */
    /** Starts the program, inside `mounts` when given. */
    void start (const Solvi::test::PrivateMounts* mounts = nullptr)
    {
        ASSERT_TRUE (startProgram (mounts != nullptr ? mounts->prefix() : std::vector<std::string>()));
        layout.window = window;
    }

    /** The pixels of the window in the green of default buttons and progress. */
    int greenPixels() const
    {
        const auto screen = DesktopDriver::screenshot();
        int n = 0;
        for (int y = layout.window.getY() + 100; y < layout.window.getBottom() - 200; y += 2)
            for (int x = layout.window.getX() + 200; x < layout.window.getRight(); x += 2)
            {
                const auto c = screen.getPixelAt (x, y);
                n += c.getGreen() > 180 && c.getRed() < 100 && c.getBlue() < 180 ? 1 : 0;
            }
        return n;
    }

    /** Clicks, and again when nothing came of it: under a busy Xvfb an event now and then
        reaches the window before it is ready for it. */
    void clickUntil (juce::Point<int> position, const juce::String& line, int times, const char* what)
    {
        actUntil (clickAt (position), logShows (line, times), what);
    }

    /** A signed-in user with both families' libraries in `libraries`, checked once. */
    void prepareSignedInUser (const juce::File& libraries)
    {
        ProgramWindowTest::prepareSignedInUser ([libraries] (const juce::String& family) { return libraries.getChildFile (family + " library"); });
    }

    /** Opens the settings page once the catalog is in. */
    void openSettings()
    {
        ASSERT_TRUE (waitForLine ("Family: Zorvan")) << app->output();
        ASSERT_TRUE (DesktopDriver::focusWindow (windowTitle));
        ASSERT_NO_FATAL_FAILURE (clickUntil (layout.settingsButton(), "Settings page shown", 1, "the settings button"));
    }

    SettingsLayout layout;
};

TEST_F (SettingsWindowTest, ALibraryOnASmallMountIsPresentAndUpdatesItself)
{
    const auto small = sandbox.root().getChildFile ("small");
    Solvi::test::PrivateMounts mounts (sandbox.root().getChildFile ("mounts"));
    if (! mounts.available())
        SOLVI_SKIP_WITHOUT ("mounts in a user namespace", "this user may not have a mount table of its own");

    // The libraries lie on a 64 MB file system, far below what the drive picker offers,
    // and are made there by the program itself: the drive counts as present.
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser (small));
    small.deleteRecursively();
    small.createDirectory();
    ASSERT_TRUE (Solvi::Paths::appDataFolder().getChildFile ("lastKnownState.json")
                     .replaceWithText (R"([{"id": 1002, "status": 4, "completion": 0.5}])"));

    ASSERT_TRUE (mounts.mountMemory (small, 64 * 1024 * 1024));
    start (&mounts);
    ASSERT_TRUE (waitForLine ("Download completed successfully", 1, 60000)) << app->output();
    EXPECT_EQ (count ("Content drive not available"), 0) << app->output();
    EXPECT_FALSE (small.getChildFile ("Zorvan library").exists()) << "the files went to the program's mount, not beneath it";
}

TEST_F (SettingsWindowTest, MoveIsRefusedWhileThePluginRunsAndWithoutASecondDrive)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser (sandbox.home().getChildFile ("Libraries")));
    start();
    ASSERT_NO_FATAL_FAILURE (openSettings());

    // An open plug-in of the family answers the question the page asks before a move.
    {
        auto environment = sandbox.environment();
        ChildProcess plugin ({ Solvi::test::binary ("solvi-events"), "plugin", "zorvan", "--for", "60" }, environment,
                             sandbox.root().getChildFile ("plugin"));
        ASSERT_TRUE (waitFor ([&plugin] { return plugin.output().contains ("listening"); }, 5000)) << plugin.output();

        // The plug-in has 150 ms to answer; on a machine this busy it may miss them, and
        // the page then goes on as if it did not run. A person would try again.
        const juce::String running = "Dialog \"Error\": Zorvan is currently running. Please exit your DAW before moving content. [OK]";
        for (int attempt = 0; attempt < 3 && count (running) == 0; ++attempt)
        {
            const auto dialogs = count ("Dialog \"");
            ASSERT_NO_FATAL_FAILURE (clickUntil (layout.familyMove (1), "Dialog \"", dialogs + 1, "Move of Zorvan"));
            ASSERT_EQ (count ("Dialog \"Move Content\""), 0) << "the plug-in did not answer in time, the picker is open";
            if (count (running) == 0)
            {
                ASSERT_TRUE (DesktopDriver::key ("Return"));
            }
        }
        ASSERT_EQ (count (running), 1) << app->output();
        keepScreen ("settings-refusal", layout.window);
        ASSERT_TRUE (DesktopDriver::key ("Return"));
    }
    for (const auto* event : { ".ask_is_running", ".new_content" })
        Solvi::NamedEvent::removeObject (juce::String ("com.solvi.zorvan") + event);

    // Without the plug-in: the drive picker, or with one drive only the reason why not.
    const juce::String expected = Solvi::getDriveCount() > 1
                                      ? "Dialog \"Move Content\""
                                      : "Dialog \"Error\": Content can not be moved to another drive, no additional drives detected. [OK]";
    ASSERT_NO_FATAL_FAILURE (clickUntil (layout.familyMove (1), expected, count (expected) + 1, "Move of Zorvan"));
}

TEST_F (SettingsWindowTest, MovingAFamilyToAnotherDriveShowsItsProgressAndEndsThere)
{
    // The picker offers real file systems larger than 3 GB. Only root can make one here (a
    // loop device); the test user can mount memory file systems alone, which it never offers.
    if (geteuid() != 0)
        SOLVI_SKIP_WITHOUT ("root", "a second drive for the picker needs a loop device, which only root may mount");

    const auto image = sandbox.root().getChildFile ("drive.img");
    {
        juce::FileOutputStream sparse (image);
        ASSERT_TRUE (sparse.setPosition (4'500'000'000LL - 1) && sparse.writeByte (0));
    }
    ChildProcess format ({ "/sbin/mkfs.ext4", "-q", "-F", "-L", "Sounds", image.getFullPathName().toStdString() }, sandbox.environment(),
                         sandbox.root().getChildFile ("mkfs"));
    ASSERT_EQ (format.waitForExit (60000), std::optional<int> (0)) << format.output();
    const auto drive = sandbox.root().getChildFile ("drive");
    ASSERT_TRUE (drive.createDirectory());

    const auto libraries = sandbox.home().getChildFile ("Libraries");
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser (libraries));
    const auto zorvan = libraries.getChildFile ("Zorvan library");
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (zorvan.getChildFile ("Samples/Bank " + juce::String (i % 3) + "/s" + juce::String (i) + ".wav")
                         .create());

    // Installed products show in the drives' bars.
    ASSERT_EQ (depot ({ "install", "1001", "1002", "--quiet" }), 0);

    Solvi::test::PrivateMounts mounts (sandbox.root().getChildFile ("mounts"));
    ASSERT_TRUE (mounts.available() && mounts.run ({ "mount", "-o", "loop", image.getFullPathName().toStdString(), drive.getFullPathName().toStdString() }));
    start (&mounts);
    ASSERT_NO_FATAL_FAILURE (openSettings());
    ASSERT_TRUE (waitForLine ("Family: Tramor")) << app->output();

    // The picker: the home folder first, the new drive below it (its label is udev's, and
    // udev does not see a mount of the program's own).
    ASSERT_NO_FATAL_FAILURE (clickUntil (layout.familyMove (1), "Dialog \"Move Content\"", 1, "Move of Zorvan"));
    const auto picker = juce::StringArray::fromLines (app->output()).joinIntoString ("\n").fromFirstOccurrenceOf ("Dialog \"Move Content\": ", false, false)
                            .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (picker.contains (" (" + drive.getFullPathName() + ") - ")) << picker;
    ASSERT_TRUE (waitFor ([this] { return greenPixels() > 1000; }, 10000)) << "the picker's Move button";
    keepScreen ("settings-drive-picker", layout.window);

    // Down to the second drive, past "Cancel" to "Move", and press it.
    ASSERT_TRUE (DesktopDriver::key ("Down Tab Tab Return"));
    ASSERT_TRUE (waitForLine ("Dialog \"Move Content\": Moving content folder, please wait a moment.", 1, 20000)) << app->output();

    const auto target = drive.getChildFile ("Solvi/Zorvan library");
    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile ("Zorvan"));
    ASSERT_TRUE (waitFor ([&]
                          {
                              familySettings = Solvi::JsonFile (Solvi::Paths::familySettingsFile ("Zorvan"));
                              return familySettings.get ("/library_folder", juce::String()) == target.getFullPathName();
                          },
                          30000))
        << app->output();
    EXPECT_FALSE (zorvan.exists()) << "the old folder is gone";
    EXPECT_TRUE (libraries.getChildFile ("Tramor library").isDirectory()) << "the other family stays";
    ASSERT_TRUE (waitFor ([this] { return greenPixels() < 400; }, 20000)) << "the progress dialog goes";
    keepScreen ("settings", layout.window);

    // The files are on the drive: the mount is the test's own, so its image is read.
    // The products are checked again in their new place; a quit asks to stop that first.
    app->sendSignal (SIGTERM);
    ASSERT_TRUE (waitFor ([this] { return ! app->isRunning() || count ("Dialog \"Quit\"") > 0; }, 20000)) << app->output();
    if (app->isRunning())
    {
        ASSERT_TRUE (DesktopDriver::key ("Return")) << "Exit";
    }
    ASSERT_TRUE (app->waitForExit (20000).has_value()) << app->output();
    ASSERT_TRUE (mounts.unmount (drive)) << "the image is whole once unmounted";
    ChildProcess listing ({ "/sbin/debugfs", "-R", "ls -p \"/Solvi/Zorvan library/Samples/Bank 2\"", image.getFullPathName().toStdString() },
                          sandbox.environment(), sandbox.root().getChildFile ("debugfs"));
    ASSERT_EQ (listing.waitForExit (20000), std::optional<int> (0)) << listing.output();
    int files = 0;
    for (const auto& line : juce::StringArray::fromLines (listing.output()))
        files += line.contains (".wav/") ? 1 : 0;
    EXPECT_EQ (files, 10) << listing.output();
}
} // namespace

TEST_F (SettingsWindowTest, TheDownloadWindowIsChosenInAdvanced)
{
    ASSERT_NO_FATAL_FAILURE (prepareSignedInUser (sandbox.home().getChildFile ("Libraries")));
    start();
    ASSERT_NO_FATAL_FAILURE (openSettings());

    // "Advanced" is the last panel: with the page scrolled to its end, its bottom is the
    // lowest row in the panels' colour at the page's left.
    const auto page = juce::Rectangle<int> (layout.inPage (0, 0), layout.content().getBottomRight());
    ASSERT_TRUE (DesktopDriver::xdotool ({ "mousemove", juce::String (page.getCentreX()), juce::String (page.getCentreY()), "click", "--repeat",
                                           "20", "--delay", "20", "5" })
                     .has_value());
    int panelBottom = -1;
    ASSERT_TRUE (waitFor ([&]
                          {
                              const auto screen = DesktopDriver::screenshot().getClippedImage (page);
                              panelBottom = -1;
                              for (int y = screen.getHeight() - 1; y >= 0 && panelBottom < 0; --y)
                                  if (screen.getPixelAt (24, y) == juce::Colour (21, 26, 32))
                                      panelBottom = y;
                              // Scrolled to the end, the page's margin lies below the panel.
                              return panelBottom > 0 && panelBottom < screen.getHeight() - 5;
                          },
                          20000))
        << "no whole panel at the end of the page";

    // The window's row is the fourth of the panel's 388 pixels, 171 down: its switch's knob
    // at the right end, the start time 176 pixels left of it.
    const auto row = page.getPosition() + juce::Point<int> (0, panelBottom - 388 + 171);
    const auto stored = [] (const char* key, const juce::String& value)
    {
        return [key, value]
        {
            const Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
            return settings.get (key, juce::String()) == value;
        };
    };
    const auto switchedOn = []
    {
        const Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        return settings.get ("/download_window", false);
    };

    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (row + juce::Point<int> (30 + 590 - 16, 0)), switchedOn, "the window's switch"));
    const auto inputs = count (inputLine);
    ASSERT_NO_FATAL_FAILURE (actUntil (clickAt (row + juce::Point<int> (30 + 590 - 60 - 56 - 36 - 28, 0)), logShows (inputLine, inputs + 1),
                                       "the start time"));
    ASSERT_TRUE (DesktopDriver::key ("ctrl+a"));
    ASSERT_TRUE (DesktopDriver::type ("23:30"));
    ASSERT_TRUE (waitFor (stored ("/download_window_start", "23:30"), 10000)) << app->output();
    EXPECT_TRUE (stored ("/download_window_end", "07:00")()) << "the end keeps its default";
    keepScreen ("settings-download-window", layout.window);
}
