// SPDX-License-Identifier: GPL-3.0-or-later
// The application started the way a user starts it, as separate processes.
#include "diagnostics/LogFileRotation.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/Paths.h"
#include "platform/ProcessMutex.h"
#include "settings/JsonFile.h"
#include "support/ChildProcess.h"
#include "support/DesktopDriver.h"
#include "support/Display.h"
#include "support/Sandbox.h"
#include "SolviVersion.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using namespace Solvi;
using test::ChildProcess;
using test::DesktopDriver;

constexpr const char* windowTitle = "Solvi Depot " SOLVI_APP_VERSION;

/** What the elevated half is told beside a script's path: the digest of its bytes. */
std::string digestOf (const juce::File& script)
{
    juce::MemoryBlock bytes;
    script.loadFileAsData (bytes);
    return ElevatedFileOperation::scriptDigest (bytes.getData(), bytes.getSize()).toStdString();
}

class AppProcessTest : public ::testing::Test
{
protected:
    std::unique_ptr<ChildProcess> start (std::vector<std::string> extraArguments = {})
    {
        std::vector<std::string> arguments { test::binary ("solvi-depot") };
        arguments.insert (arguments.end(), extraArguments.begin(), extraArguments.end());
        return std::make_unique<ChildProcess> (arguments, sandbox.environment(), sandbox.root().getChildFile ("output"));
    }

    /** Waits until a log file that `earlierFiles` does not hold has the start-up lines. */
    static bool waitUntilStarted (ChildProcess& app, const juce::Array<juce::File>& earlierFiles = {})
    {
        for (int i = 0; i < 1500 && app.isRunning(); ++i)
        {
            for (const auto& file : filesByCreationTime (Paths::logFolder(), false))
                if (! earlierFiles.contains (file) && file.loadFileAsString().contains ("Uptime: "))
                    return true;

            juce::Thread::sleep (20);
        }
        return false;
    }

    /** Asks the application to quit as the session does, and waits for it. */
    void quit (ChildProcess& app)
    {
        app.sendSignal (SIGTERM);
        EXPECT_EQ (app.waitForExit (20000), 0) << app.output();
    }

    test::Sandbox sandbox;
};

/** The title of the window with the X input focus, or nothing. */
juce::String focusedWindow()
{
    return DesktopDriver::xdotool ({ "getwindowfocus", "getwindowname" }).value_or ("").trim();
}

TEST_F (AppProcessTest, ASecondStartShowsTheRunningWindowAndLeavesSilently)
{
    SOLVI_REQUIRE_DISPLAY();

    auto first = start();
    ASSERT_TRUE (waitUntilStarted (*first)) << first->output();
    EXPECT_TRUE (ProcessMutex::isHeld ("Solvi_Depot_Mutex"));

    // Out of sight, as a minimised window is: no window manager runs under Xvfb to minimise
    // it, so it is unmapped. Without one nobody gives it the focus either.
    ASSERT_TRUE (DesktopDriver::waitForWindow (windowTitle, 20000).has_value()) << first->output();
    ASSERT_TRUE (DesktopDriver::xdotool ({ "search", "--onlyvisible", "--name", juce::String ("^") + windowTitle + "$",
                                           "windowunmap", "--sync" }));
    ASSERT_FALSE (DesktopDriver::hasWindow (windowTitle));
    ASSERT_NE (focusedWindow(), windowTitle);

    auto second = start();
    EXPECT_EQ (second->waitForExit (20000), 0);
    EXPECT_EQ (second->output(), "") << "the second process writes nothing";
    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), false).size(), 1) << "and opens no log";
    EXPECT_TRUE (first->isRunning());

    EXPECT_TRUE (DesktopDriver::waitForWindow (windowTitle, 20000).has_value()) << "the running window is shown again";
    for (int i = 0; i < 200 && focusedWindow() != windowTitle; ++i)
        juce::Thread::sleep (50);
    EXPECT_EQ (focusedWindow(), windowTitle) << "and has the keyboard focus";

    quit (*first);
    EXPECT_FALSE (ProcessMutex::isHeld ("Solvi_Depot_Mutex")) << "the mutex lives as long as the process";

    const auto log = filesByCreationTime (Paths::logFolder(), false).getLast().loadFileAsString();
    EXPECT_TRUE (log.contains ("INFO - Solvi Depot 3.0.23 (curl ")) << log;
    EXPECT_TRUE (log.contains ("INFO - Computer Name: "));
    EXPECT_TRUE (JsonFile (Paths::appDataFolder().getChildFile ("settings.json")).get ("/windowPos", "").isNotEmpty())
        << "a quit request from the session saves the window state";
}

TEST_F (AppProcessTest, ElevatedCommandLineRunsTheScriptEvenBesideARunningInstance)
{
    SOLVI_REQUIRE_DISPLAY();

    auto first = start();
    ASSERT_TRUE (waitUntilStarted (*first)) << first->output();

    const auto marker = sandbox.root().getChildFile ("moved");
    const auto script = sandbox.root().getChildFile ("copy.sh");
    script.replaceWithText ("touch '" + marker.getFullPathName() + "'\nexit 5\n", false, false, "\n");

    auto elevated = start ({ "--elevatedfilecopy", script.getFullPathName().toStdString(), digestOf (script) });
    EXPECT_EQ (elevated->waitForExit (20000), 5) << "the script's exit code";
    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), false).size(), 1) << "no window, no log";

    auto missing = start ({ "--elevatedfilecopy", "/nonexistent/copy.sh" });
    EXPECT_EQ (missing->waitForExit (20000), 1) << "no script is no success";

    quit (*first);
}

TEST_F (AppProcessTest, TheElevatedHalfNeedsNoDisplay)
{
    // pkexec hands over a cleared environment, without DISPLAY.
    auto environment = sandbox.environment();
    environment.erase ("DISPLAY");
    environment.erase ("WAYLAND_DISPLAY");

    const auto marker = sandbox.root().getChildFile ("ran");
    const auto script = sandbox.root().getChildFile ("copy.sh");
    script.replaceWithText ("touch '" + marker.getFullPathName() + "'\nexit 4\n", false, false, "\n");

    for (const auto& [path, exitCode] : { std::pair<juce::String, int> { script.getFullPathName(), 4 }, { "/nonexistent/copy.sh", 1 } })
    {
        ChildProcess elevated ({ test::binary ("solvi-depot"), "--elevatedfilecopy", path.toStdString(), digestOf (script) },
                               environment, sandbox.root().getChildFile ("output"));
        EXPECT_EQ (elevated.waitForExit (20000), exitCode) << elevated.output();
        EXPECT_EQ (elevated.output(), "");
    }

    EXPECT_TRUE (marker.existsAsFile());
    EXPECT_FALSE (Paths::logFolder().exists()) << "no window, no log";
}

TEST_F (AppProcessTest, FiveStartsLeaveFourLogFilesAndBadFilesNeverStopTheStart)
{
    SOLVI_REQUIRE_DISPLAY();

    // Garbage everywhere the start reads.
    const auto settings = Paths::appDataFolder().getChildFile ("settings.json");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("{ \"windowPos\": \"garbage\", ");
    Paths::roamingSolviFolder().getChildFile ("logging_window_solvi-depot.json").replaceWithText ("[[[");

    for (int run = 1; run <= 5; ++run)
    {
        const auto earlier = filesByCreationTime (Paths::logFolder(), false);
        auto app = start();
        ASSERT_TRUE (waitUntilStarted (*app, earlier)) << "run " << run << ": " << app->output();
        quit (*app);
    }

    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), true).size(), 4);
    EXPECT_TRUE (JsonFile (settings).get ("/movedUserContent", false)) << "the broken file was replaced";
}
} // namespace
