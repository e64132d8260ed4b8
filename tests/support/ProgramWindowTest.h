// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"
#include "support/ReferenceServer.h"
#include "support/Sandbox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace Solvi::test
{
/** The program's window, as the X server shows it without a window manager. */
inline constexpr const char* windowTitle = "Solvi Depot 3.0.23";
inline constexpr int titleBarHeight = 26;

/** Polls `done` every 50 ms until it holds or `timeoutMs` have passed. */
bool waitFor (const std::function<bool()>& done, int timeoutMs);

/** The real program on the test's X display against the reference server, in a sandboxed
    HOME, driven like a person with the pointer and the keyboard and judged by its log lines
    and by the screen. A failing test leaves a picture of the screen in build/Testing. */
class ProgramWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** The sandbox's environment with the test's additions. */
    std::map<std::string, std::string> environment() const;

    /** Starts the program, behind `prefix` (a command that runs it) when given, and waits
        for its window; false with the program's output reported when none came. */
    bool startProgram (const std::vector<std::string>& prefix = {});

    /** The start of the program's log line for each mouse press and key it received
        (SOLVI_DEPOT_TRACE_INPUT, set for every start). */
    static constexpr const char* inputLine = "INFO - Input: ";

    /** How many of the program's log lines contain `line`. */
    int count (const juce::String& line) const;
    bool waitForLine (const juce::String& line, int times = 1, int timeoutMs = 20000);

    /** Does what a person does and waits for the visible outcome; again only when the
        program's input trace shows that the click or key never reached it (under a busy
        Xvfb an event now and then goes before the window is ready for it). */
    void actUntil (const std::function<bool()>& action, const std::function<bool()>& outcome, const char* what);

    std::function<bool()> logShows (const juce::String& line, int times = 1);
    static std::function<bool()> clickAt (juce::Point<int> position);
    static std::function<bool()> pressKeys (const juce::String& keys);

    /** A user who accepted the agreement, has both families' libraries where `libraryOf`
        says, checked once, and signed in with depot at `at` (the test's server when null). */
    void prepareSignedInUser (const std::function<juce::File (const juce::String& family)>& libraryOf,
                              const ReferenceServer* at = nullptr);

    /** With SOLVI_SCREENSHOTS naming a folder, the screen goes there as `name`.png, cut to
        `area` once it has settled: how the pictures of the documentation are made. */
    static void keepScreen (const juce::String& name, juce::Rectangle<int> area);

    /** Runs depot in the sandbox with `input` on its standard input; its exit code. */
    int depot (const std::vector<std::string>& arguments, const juce::String& input = {});

    ReferenceServer server;
    Sandbox sandbox;
    std::map<std::string, std::string> extraEnvironment;
    std::unique_ptr<ChildProcess> app;
    /** Where the window was when it was found. */
    juce::Rectangle<int> window;

private:
    int starts = 0, depotRuns = 0;
};
} // namespace Solvi::test
