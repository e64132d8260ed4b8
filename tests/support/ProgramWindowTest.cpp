// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ProgramWindowTest.h"

#include "platform/Paths.h"
#include "settings/EulaHash.h"
#include "settings/JsonFile.h"
#include "support/DesktopDriver.h"
#include "support/Display.h"

namespace Solvi::test
{
// Runs the program as a child process and turns its output into something a test can wait on.
// startProgram launches it with environment() and records where its window appeared; count then
// searches the output, and waitForLine and the logShows closures ask it again until enough lines
// are there. Input goes out through DesktopDriver as closures, so actUntil can repeat an action
// that got lost. The counting methods read app, so startProgram has to come before them.
// prepareSignedInUser and depot work in the same sandbox and need no window.
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0,
    // and an outcome that came during the last sleep still counts.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

void ProgramWindowTest::SetUp()
{
    SOLVI_REQUIRE_DISPLAY();
    // A failed assertion leaves SetUp here. The address getters used by setEnvironment read values
    // with at(), which throws when the server never reported them.
    ASSERT_TRUE (server.ok());
    // This changes the test process's own environment, from which environment() later copies the
    // addresses for each child. The sandbox saved the earlier values when it was constructed and
    // puts them back.
    server.setEnvironment();
}

void ProgramWindowTest::TearDown()
{
    // A picture of the screen as it was, for a person to look at.
    if (! HasFailure())
        return;

    if (const auto screen = DesktopDriver::screenshot(); screen.isValid())
    {
        const auto file = juce::File (SOLVI_BIN_DIR).getSiblingFile ("Testing").getChildFile (
            juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".png");
        file.getParentDirectory().createDirectory();
        juce::PNGImageFormat png;
        // A JUCE output stream opens an existing file at its end, so it is rewound and truncated;
        // otherwise an earlier picture of the same name would stay in front of the new one.
        if (auto stream = file.createOutputStream(); stream != nullptr && stream->setPosition (0) && stream->truncate().wasOk())
            png.writeImageToStream (screen, *stream);
        std::cerr << "screen at the failure: " << file.getFullPathName() << ", window " << window.toString()
                  << ", keyboard focus on " << DesktopDriver::xdotool ({ "getwindowfocus", "getwindowname" }).value_or ("?") << "\n";
    }
}

std::map<std::string, std::string> ProgramWindowTest::environment() const
{
    auto result = sandbox.environment();
    result["SOLVI_DEPOT_TRACE_INPUT"] = "1";
    // The test's additions go in last, so they override both the sandbox's variables and the trace
    // setting.
    for (const auto& [name, value] : extraEnvironment)
        result[name] = value;
    return result;
}

bool ProgramWindowTest::startProgram (const std::vector<std::string>& prefix)
{
    auto command = prefix;
    command.push_back (binary ("solvi-depot"));
    app = std::make_unique<ChildProcess> (command, environment(), sandbox.root().getChildFile ("app-" + juce::String (++starts)));

    const auto bounds = DesktopDriver::waitForWindow (windowTitle, 20000);
    // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a result. The
    // test is marked as failed, window becomes empty and the caller gets false.
    EXPECT_TRUE (bounds.has_value()) << "no window\n" << app->output();
    window = bounds.value_or (juce::Rectangle<int>());
    return bounds.has_value();
}

// Counts lines, not occurrences: a line that holds the text twice adds 1. The whole output is read
// again at each call.
int ProgramWindowTest::count (const juce::String& line) const
{
    int n = 0;
    for (const auto& l : juce::StringArray::fromLines (app->output()))
        n += l.contains (line) ? 1 : 0;
    return n;
}

// The count runs from the program's start, not from this call, so a line already printed satisfies
// it at once. To wait for a second appearance, pass 2 for `times`.
bool ProgramWindowTest::waitForLine (const juce::String& line, int times, int timeoutMs)
{
    return waitFor ([&] { return count (line) >= times; }, timeoutMs);
}

void ProgramWindowTest::actUntil (const std::function<bool()>& action, const std::function<bool()>& outcome, const char* what)
{
    // Input sent before the window could take it is lost on the way; input that arrived
    // is never sent twice, since a second click or key would act a second time.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Taken before the action, so that only new input counts: with 5 trace lines before and 6
        // after, the click arrived and is not repeated. If nothing arrives, three attempts of 4 s
        // each end in the failure below.
        const auto inputsBefore = count (inputLine);
        ASSERT_TRUE (action()) << what;
        if (waitFor (outcome, 4000))
            return;
        if (count (inputLine) > inputsBefore)
        {
            if (! waitFor (outcome, 20000))
                FAIL() << what << " arrived and had no effect\n" << app->output();
            return;
        }
    }
    FAIL() << what << " never arrived\n" << app->output();
}

std::function<bool()> ProgramWindowTest::logShows (const juce::String& line, int times)
{
    // The closure keeps its own copy of `line` but only a pointer to the fixture, so it must not
    // outlive the test.
    return [this, line, times] { return count (line) >= times; };
}

std::function<bool()> ProgramWindowTest::clickAt (juce::Point<int> position)
{
    return [position] { return DesktopDriver::click (position); };
}

std::function<bool()> ProgramWindowTest::pressKeys (const juce::String& keys)
{
    return [keys] { return DesktopDriver::key (keys); };
}

void ProgramWindowTest::prepareSignedInUser (const std::function<juce::File (const juce::String& family)>& libraryOf,
                                             const ReferenceServer* at)
{
    const auto& signInAt = at != nullptr ? *at : server;
    JsonFile settings (Paths::appDataFolder().getChildFile ("settings.json"));
    settings.set ("/eula_version", eulaHash (juce::File (SOLVI_SOURCE_DIR).getChildFile ("resources/eula.md").loadFileAsString()));
    ASSERT_TRUE (settings.save());

    for (const auto* family : { "Zorvan", "Tramor" })
    {
        const auto library = libraryOf (family);
        ASSERT_TRUE (library.createDirectory());
        JsonFile familySettings (Paths::familySettingsFile (family));
        familySettings.set ("/library_folder", library.getFullPathName());
        familySettings.set ("/deep_verified", true);
        ASSERT_TRUE (familySettings.save());
    }

    // The server in `at` supplies only the email and password; the address depot talks to comes
    // from environment(). The password goes in on standard input and so stays out of the argument
    // list.
    ASSERT_EQ (depot ({ "login", signInAt.email() }, juce::String (signInAt.password()) + "\n"), 0);
}

void ProgramWindowTest::keepScreen (const juce::String& name, juce::Rectangle<int> area)
{
    const auto* folder = std::getenv ("SOLVI_SCREENSHOTS");
    if (folder == nullptr || *folder == 0)
        return;

    // The picture once the window has settled: two looks alike, 300 ms apart.
    auto screen = DesktopDriver::screenshot().getClippedImage (area);
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        juce::Thread::sleep (300);
        auto next = DesktopDriver::screenshot().getClippedImage (area);
        const auto same = [&screen, &next]
        {
            // Compares every third pixel in both directions, one in nine. If no two looks agree,
            // the loop ends after 20 rounds, about 6 s, and the last picture is kept.
            for (int y = 0; y < screen.getHeight(); y += 3)
                for (int x = 0; x < screen.getWidth(); x += 3)
                    if (screen.getPixelAt (x, y) != next.getPixelAt (x, y))
                        return false;
            return true;
        }();
        screen = next;
        if (same)
            break;
    }

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (screen, stream);
}

int ProgramWindowTest::depot (const std::vector<std::string>& arguments, const juce::String& input)
{
    const auto inputFile = sandbox.root().getChildFile ("depot-input.txt");
    inputFile.replaceWithText (input);
    // The shell is there only for the redirection. depot's path becomes $0 and the arguments
    // become "$@", so they need no quoting, and exec makes the exit code depot's own. With no
    // input the file is empty and depot reads end of file at once.
    std::vector<std::string> command { "/bin/sh", "-c", "exec \"$0\" \"$@\" < \"" + inputFile.getFullPathName().toStdString() + "\"",
                                       binary ("depot") };
    command.insert (command.end(), arguments.begin(), arguments.end());

    ChildProcess run (command, environment(), sandbox.root().getChildFile ("depot-" + juce::String (++depotRuns)));
    const auto exitCode = run.waitForExit (120000);
    EXPECT_TRUE (exitCode.has_value()) << run.output();
    return exitCode.value_or (-1);
}
} // namespace Solvi::test
