// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "app/WindowPlacement.h"
#include "diagnostics/Logging.h"
#include "ui/screens/LoggingWindow.h"
#include "platform/Paths.h"
#include "settings/JsonFile.h"
#include "support/Display.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::WindowPlacement;

// Opens the real main window against settings written beforehand and checks its bounds, what it
// stores and which log it sets up. A test first writes the file the window will read, then calls
// open(), then inspects the window or destroys it to see what was saved. Destroying a window
// writes its position back into the same settings file, so a test that opens several must rewrite
// the settings before each one. The WindowPlacement test needs neither window nor display, as it
// passes its own screen areas.
class MainWindowTest : public ::testing::Test
{
protected:
    // The destructor body runs before the members are destroyed, so the log is closed while the
    // sandbox still exists.
    ~MainWindowTest() override { Solvi::Logging::deleteInstance(); }

    juce::File settingsFile() const { return Solvi::Paths::appDataFolder().getChildFile ("settings.json"); }

    void writeSettings (const juce::String& text) const
    {
        // replaceWithText does not create missing folders, so without this step nothing would be
        // written and the window would start from no settings at all.
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText (text);
    }

    std::unique_ptr<DepotApplication::MainWindow> open()
    {
        return std::make_unique<DepotApplication::MainWindow> ("Solvi Depot 3.0.23", lookAndFeel, true);
    }

    /** The default size, centred on the primary work area (half pixels may round either way). */
    static void expectCentredDefault (juce::Rectangle<int> bounds, const char* context)
    {
        // Dereferenced unchecked: a caller has to run SOLVI_REQUIRE_DISPLAY first.
        const auto area = *WindowPlacement::primaryWorkArea();
        const auto size = WindowPlacement::defaultSize (WindowPlacement::minimumContentWidth, area);
        EXPECT_EQ (bounds.getWidth(), size.x) << context;
        // The height is worked out here rather than taken from defaultSize, which pins the rule
        // itself: a work area 1000 high gives a window 900 high.
        EXPECT_EQ (bounds.getHeight(), juce::roundToInt (area.getHeight() * 0.9)) << context;
        EXPECT_LE (std::abs (bounds.getCentreX() - area.getCentreX()), 1) << context;
        EXPECT_LE (std::abs (bounds.getCentreY() - area.getCentreY()), 1) << context;
    }

    Solvi::test::Sandbox sandbox;
    juce::LookAndFeel_V4 lookAndFeel;
};

TEST_F (MainWindowTest, GarbageSettingsOpenCentredWithTheDefaultSize)
{
    SOLVI_REQUIRE_DISPLAY();

    // In turn: text that does not parse, a number in place of a string, words in place of
    // coordinates, and a well-formed rectangle without any area.
    for (const char* content : { "}{ not json", R"({ "windowPos": 17 })", R"({ "windowPos": "fs a b c d" })",
                                 R"({ "windowPos": "0 0 0 0" })" })
    {
        // Written anew in each round, because the window of the round before stored its own valid
        // position on closing.
        writeSettings (content);
        auto window = open();
        EXPECT_TRUE (window->isVisible());
        EXPECT_EQ (window->getName(), "Solvi Depot 3.0.23");
        expectCentredDefault (window->getBounds(), content);
    }
}

TEST_F (MainWindowTest, RestoresAVisiblePositionBringsBackAHalfHiddenOneAndCentresOneFromAMissingMonitor)
{
    SOLVI_REQUIRE_DISPLAY();
    const auto area = *WindowPlacement::primaryWorkArea();

    // Offset from the work area's corner and not from zero, so that a panel along the top or left
    // edge does not push the window.
    const juce::Rectangle<int> inside (area.getX() + 20, area.getY() + 10, 1150, 640);
    writeSettings (R"({ "windowPos": ")" + juce::String (inside.getX()) + " " + juce::String (inside.getY())
                   + " 1150 640\" }");
    EXPECT_EQ (open()->getBounds(), inside);

    // Half below the screen, as a window last seen at a smaller scale is: moved up onto it.
    writeSettings (R"({ "windowPos": ")" + juce::String (inside.getX()) + " " + juce::String (area.getBottom() - 320)
                   + " 1150 640\" }");
    // With a work area from 0 to 1000 the stored top is 680 and the bottom 1320. The window moves
    // up by 320 to a top of 360, and keeps its x and its size.
    EXPECT_EQ (open()->getBounds(), inside.withBottomY (area.getBottom()));

    // Starting 100 pixels beyond the right edge, the window has no overlap with the work area, so
    // it is centred at the default size instead of being moved in.
    writeSettings (R"({ "windowPos": ")" + juce::String (area.getRight() + 100) + " 10 1200 700\" }");
    expectCentredDefault (open()->getBounds(), "a second monitor that is gone");
}

TEST (WindowPlacement, AStoredWindowThatNoLongerFitsIsBroughtBackOntoTheScreen)
{
    // The second display spans x 1920 to 3200 and y 200 to 1000, so the two share neither their
    // top nor their bottom edge.
    const juce::Array<juce::Rectangle<int>> areas { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (1920, 200, 1280, 800) };
    const juce::Point<int> minimum (1113, 600);

    struct Case
    {
        const char* what;
        juce::String stored;
        // Empty when the stored text gives no usable place.
        std::optional<juce::String> expected;
    };

    // Size is cut to the display first, then the position is shifted just far enough. Off the
    // right edge: 3200 - 1113 = 2087. Across both: 920 columns lie on the first display and 280 on
    // the second, so the first wins and x becomes 1920 - 1200 = 720.
    const Case cases[] = {
        { "wholly on a display: unchanged", "100 50 1113 972", "100 50 1113 972" },
        { "below the bottom, as after a larger scale", "404 108 1113 1944", "404 0 1113 1080" },
        { "half off the right edge of the second display", "2800 300 1113 700", "2087 300 1113 700" },
        { "across both: onto the one it covers most", "1000 100 1200 700", "720 100 1200 700" },
        { "above and left of the screen", "-300 -50 1200 700", "0 0 1200 700" },
        { "larger than the display it covers most: shrunk to it", "1900 300 1300 900", "1920 200 1280 800" },
        { "full screen and the frame are kept", "fs 10 500 1113 972 frame 1 26 1 1", "fs 10 108 1113 972 frame 1 26 1 1" },
        { "off every display: nothing, the caller centres it", "5000 10 1200 700", std::nullopt },
        { "no rectangle", "fs 1 2", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowPlacement::fitStateOnto (c.stored, minimum, areas), c.expected) << c.what;

    // A display too small even for the minimum: the minimum, with the title bar on it.
    EXPECT_EQ (WindowPlacement::fitStateOnto ("0 0 1200 700", minimum, { juce::Rectangle<int> (0, 0, 1024, 500) }), "0 0 1113 600");
}

TEST_F (MainWindowTest, CannotBeMadeSmallerThanTheMinimum)
{
    SOLVI_REQUIRE_DISPLAY();

    // The bounds a drag of the border asks for pass through the window's constrainer.
    auto window = open();
    // Both sides are below the minimum. The height has to land on it exactly, while the width may
    // come out larger.
    window->setBoundsConstrained ({ 10, 10, 400, 300 });
    EXPECT_GE (window->getWidth(), WindowPlacement::minimumContentWidth);
    EXPECT_EQ (window->getHeight(), WindowPlacement::minimumHeight);
}

TEST_F (MainWindowTest, ClosingStoresThePositionAndTheMigrationRunsOnce)
{
    SOLVI_REQUIRE_DISPLAY();

    const auto appData = Solvi::Paths::appDataFolder();
    const auto oldFile = appData.getChildFile (juce::String::repeatedString ("f", 32)).getChildFile ("cookies");
    oldFile.getParentDirectory().createDirectory();
    oldFile.replaceWithText ("from the old layout");

    // Opens and at once destroys the window: opening runs the migration, closing stores the
    // position.
    open().reset();

    EXPECT_EQ (appData.getChildFile ("cookies").loadFileAsString(), "from the old layout");

    // Created only after the window is gone, so that it reads what closing has written.
    Solvi::JsonFile saved (settingsFile());
    EXPECT_TRUE (saved.get ("/movedUserContent", false));
    EXPECT_TRUE (WindowPlacement::parseWindowState (saved.get ("/windowPos", "")).has_value());

    // A newer old file would be copied by a second migration; there is none.
    oldFile.replaceWithText ("changed later");
    // Moves the old file clearly ahead of its copy. With nearly equal times an unchanged copy
    // would not prove that the second start skipped the migration.
    oldFile.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
    open().reset();
    EXPECT_EQ (appData.getChildFile ("cookies").loadFileAsString(), "from the old layout");
}

TEST_F (MainWindowTest, OpensTheLogFileAndAHiddenLogWindow)
{
    SOLVI_REQUIRE_DISPLAY();

    // Must be in place before open(), so that the log window meets an unreadable position when it
    // is created.
    Solvi::LoggingWindow::positionFile().getParentDirectory().createDirectory();
    Solvi::LoggingWindow::positionFile().replaceWithText ("\x01 garbage");

    auto window = open();
    auto& logging = *Solvi::Logging::getInstance();
    EXPECT_EQ (logging.getLogFile().getParentDirectory(), Solvi::Paths::logFolder());
    EXPECT_EQ (logging.getCreator(), "Solvi Depot 3.0.23");

    // The cast yields null for a view of another kind, and the assertion below then ends the test
    // before the pointer is used.
    auto* logWindow = dynamic_cast<juce::DocumentWindow*> (logging.getView());
    ASSERT_NE (logWindow, nullptr);
    EXPECT_EQ (logWindow->getName(), "Solvi Depot logging window");
    EXPECT_FALSE (logWindow->isVisible());
}
} // namespace
