// SPDX-License-Identifier: GPL-3.0-or-later
// The application started the way a user starts it, as separate processes.
#include "diagnostics/LogFileRotation.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/ElevatedRequest.h"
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

// Starts the real program in a sandboxed environment and judges it from outside, by exit codes,
// output, log files, settings and the state of its window. start() launches a process,
// waitUntilStarted() watches the log folder for a sign of life, and quit() ends the process with a
// signal and checks its exit code. The elevated runs instead get a request file and its digest and
// are expected to finish by themselves. The tests look up folders through Paths in their own
// process, so these must be the same folders the child uses.
constexpr const char* windowTitle = "Solvi Depot " SOLVI_APP_VERSION;

/** A request for the elevated half to make `folder`, and the digest it is told beside it. */
std::string writeRequestToMake (const juce::File& file, const juce::File& folder)
{
    const auto text = ElevatedRequest { { { ElevatedRequest::Operation::create, folder.getFullPathName(), {} } } }.toText();
    // The digest is taken from the text in memory, so the file has to hold the same bytes: UTF-8,
    // no byte order mark and plain line feeds.
    file.replaceWithText (text, false, false, "\n");
    return ElevatedFileOperation::requestDigest (text.toRawUTF8(), text.getNumBytesAsUTF8()).toStdString();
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
        // Gives the program at least 30 s (1500 rounds of 20 ms) but stops early when it has
        // exited, so a crash at the start does not cost the whole wait.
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
        // An exit code of 0 requires that the program handles the signal and leaves in order;
        // being killed by it would not count as a normal exit.
        EXPECT_EQ (app.waitForExit (20000), 0) << app.output();
    }

    test::Sandbox sandbox;
};

/** The title of the window with the X input focus, or nothing. */
juce::String focusedWindow()
{
    // A failed xdotool call gives an empty string, which equals no window title, so polling
    // callers simply try again.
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
    // The name is a regular expression, anchored at both ends so that a window whose title merely
    // contains this one is not unmapped as well.
    ASSERT_TRUE (DesktopDriver::xdotool ({ "search", "--onlyvisible", "--name", juce::String ("^") + windowTitle + "$",
                                           "windowunmap", "--sync" }));
    // Fixes the starting point: only if the window is neither visible nor focused now can the
    // checks below credit the second start with bringing it back.
    ASSERT_FALSE (DesktopDriver::hasWindow (windowTitle));
    ASSERT_NE (focusedWindow(), windowTitle);

    auto second = start();
    EXPECT_EQ (second->waitForExit (20000), 0);
    EXPECT_EQ (second->output(), "") << "the second process writes nothing";
    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), false).size(), 1) << "and opens no log";
    EXPECT_TRUE (first->isRunning());

    EXPECT_TRUE (DesktopDriver::waitForWindow (windowTitle, 20000).has_value()) << "the running window is shown again";
    // The focus can arrive after the window is mapped, so it gets up to about 10 s. The title is
    // read again afterwards for the actual check.
    for (int i = 0; i < 200 && focusedWindow() != windowTitle; ++i)
        juce::Thread::sleep (50);
    EXPECT_EQ (focusedWindow(), windowTitle) << "and has the keyboard focus";

    quit (*first);
    EXPECT_FALSE (ProcessMutex::isHeld ("Solvi_Depot_Mutex")) << "the mutex lives as long as the process";

    const auto log = filesByCreationTime (Paths::logFolder(), false).getLast().loadFileAsString();
    EXPECT_TRUE (log.contains ("INFO - Solvi Depot 3.0.23 (curl ")) << log;
    EXPECT_TRUE (log.contains ("INFO - Computer Name: "));
    // Read after the process has exited, so the position must have been written during the
    // shutdown. A missing entry gives the empty default and fails.
    EXPECT_TRUE (JsonFile (Paths::appDataFolder().getChildFile ("settings.json")).get ("/windowPos", "").isNotEmpty())
        << "a quit request from the session saves the window state";
}

TEST_F (AppProcessTest, ElevatedCommandLineDoesItsRequestEvenBesideARunningInstance)
{
    SOLVI_REQUIRE_DISPLAY();

    auto first = start();
    ASSERT_TRUE (waitUntilStarted (*first)) << first->output();

    const auto made = sandbox.root().getChildFile ("made");
    const auto request = sandbox.root().getChildFile ("request.json");
    const auto digest = writeRequestToMake (request, made);

    auto elevated = start ({ "--elevatedfilecopy", request.getFullPathName().toStdString(), digest });
    EXPECT_EQ (elevated->waitForExit (20000), 0);
    // An ordinary second start also exits with 0, so the folder is the proof that the request was
    // carried out and not just passed over for the running instance.
    EXPECT_TRUE (made.isDirectory());
    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), false).size(), 1) << "no window, no log";

    // Neither the file nor a digest argument is there; the exit code has to report that to the
    // caller.
    auto missing = start ({ "--elevatedfilecopy", "/nonexistent/request.json" });
    EXPECT_EQ (missing->waitForExit (20000), 1) << "no request is no success";

    quit (*first);
}

TEST_F (AppProcessTest, TheElevatedHalfNeedsNoDisplayAndRunsNoScript)
{
    // pkexec hands over a cleared environment, without DISPLAY.
    auto environment = sandbox.environment();
    environment.erase ("DISPLAY");
    environment.erase ("WAYLAND_DISPLAY");

    const auto made = sandbox.root().getChildFile ("made");
    const auto request = sandbox.root().getChildFile ("request.json");
    const auto digest = writeRequestToMake (request, made);

    // A script of the user's own, with its right digest, as any process of the user could
    // hand to the elevation program.
    const auto marker = sandbox.root().getChildFile ("script ran");
    const auto script = sandbox.root().getChildFile ("copy.sh");
    // If it were run, this would leave the marker and exit with 0, so both the exit code and the
    // marker's absence show that it was not.
    const juce::String scriptText = "touch '" + marker.getFullPathName() + "'\nexit 0\n";
    script.replaceWithText (scriptText, false, false, "\n");
    // The digest fits the script, so the refusal has to come from its content and not from a
    // mismatch.
    const auto scriptDigest = ElevatedFileOperation::requestDigest (scriptText.toRawUTF8(), scriptText.getNumBytesAsUTF8()).toStdString();

    struct Case
    {
        juce::String path;
        std::string digest;
        int exitCode;
    };

    // The cases are a valid request, a missing file with a well-formed digest, and the script with
    // its own digest. Only the first may succeed.
    for (const auto& c : { Case { request.getFullPathName(), digest, 0 }, Case { "/nonexistent/request.json", digest, 1 },
                           Case { script.getFullPathName(), scriptDigest, 1 } })
    {
        ChildProcess elevated ({ test::binary ("solvi-depot"), "--elevatedfilecopy", c.path.toStdString(), c.digest },
                               environment, sandbox.root().getChildFile ("output"));
        EXPECT_EQ (elevated.waitForExit (20000), c.exitCode) << elevated.output();
    }

    EXPECT_TRUE (made.isDirectory());
    EXPECT_FALSE (marker.exists()) << "a script is not a request";
    EXPECT_FALSE (Paths::logFolder().exists()) << "no window, no log";
}

TEST_F (AppProcessTest, FiveStartsLeaveFourLogFilesAndBadFilesNeverStopTheStart)
{
    SOLVI_REQUIRE_DISPLAY();

    // Garbage everywhere the start reads.
    const auto settings = Paths::appDataFolder().getChildFile ("settings.json");
    settings.getParentDirectory().createDirectory();
    // Broken in two ways: the object is never closed, and the window position is no position.
    settings.replaceWithText ("{ \"windowPos\": \"garbage\", ");
    Paths::roamingSolviFolder().getChildFile ("logging_window_solvi-depot.json").replaceWithText ("[[[");

    for (int run = 1; run <= 5; ++run)
    {
        // Taken before each start, so the wait below accepts only the log of this run.
        const auto earlier = filesByCreationTime (Paths::logFolder(), false);
        auto app = start();
        ASSERT_TRUE (waitUntilStarted (*app, earlier)) << "run " << run << ": " << app->output();
        quit (*app);
    }

    // Five runs wrote a log each and four files remain, so the start has to remove an old log as
    // well as add its own.
    EXPECT_EQ (filesByCreationTime (Paths::logFolder(), true).size(), 4);
    // The default is false, so true can only come from a file that parses again and was written by
    // the program.
    EXPECT_TRUE (JsonFile (settings).get ("/movedUserContent", false)) << "the broken file was replaced";
}
} // namespace
