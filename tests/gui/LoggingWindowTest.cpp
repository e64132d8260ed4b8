// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/LoggingWindow.h"
#include "platform/Paths.h"
#include "support/Display.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
using namespace Solvi;

class LoggingWindowTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the log is gone while its sandbox and settings
    // still exist.
    ~LoggingWindowTest() override { Logging::deleteInstance(); }

    test::Sandbox sandbox;
    // A fresh log for every test: the previous test's instance was deleted above.
    Logging& logging = *Logging::getInstance();
    LoggingWindow::Settings settings;
};

TEST_F (LoggingWindowTest, ClearHidesOnlyLinesOfEarlierSeconds)
{
    LoggingWindow::Content content (logging, settings);

    log ("before", logInfo);
    // Wait for the next whole second, so "before" is older than the click.
    const auto second = juce::Time::currentTimeMillis() / 1000;
    // Times are compared in whole seconds. A line logged at 5.99 s and a click at 6.00 s differ by
    // one second, which is enough. The wait lasts one second at most.
    while (juce::Time::currentTimeMillis() / 1000 == second)
        juce::Thread::sleep (5);

    // The cut-off is the second of the click, and lines from that same second stay visible. That
    // is why the next line is still listed although the earlier one is hidden.
    content.clear();
    log ("same second as the click", logInfo);
    content.refresh();

    ASSERT_EQ (content.getNumRows(), 1);
    // Only the end is compared, because the row begins with the time of day.
    EXPECT_TRUE (content.getRowText (0).endsWith (" - same second as the click"));
    EXPECT_EQ (logging.getEntries().size(), 2u) << "Clear deletes nothing";
}

TEST_F (LoggingWindowTest, LevelFilterAndBadgesShowInTheRenderedList)
{
    LoggingWindow::Content content (logging, settings);
    // The snapshot below needs real bounds to draw the rows into.
    content.setSize (600, 300);

    log ("a warning", logWarning);
    log ("an error", logError);
    // New entries become rows on a refresh, so this has to come before the row checks.
    content.refresh();
    ASSERT_EQ (content.getNumRows(), 2);
    EXPECT_TRUE (content.getRowText (0).matchesWildcard ("??:??:?? - a warning", false)) << "no level tag in rows";

    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    // A pixel just right of the text start, inside the first row's badge.
    EXPECT_EQ (image.getPixelAt (2, 40 + 11).getARGB(), 0xffecbf54u) << "amber badge for WARN";
    // The list starts at y 40 and rows are 22 px high, so 11 more is a row's middle: 40 + 11 = 51
    // for the first row and 40 + 22 + 11 = 73 for the second.
    EXPECT_EQ (image.getPixelAt (2, 40 + 22 + 11).getARGB(), 0xfffc5454u) << "red badge for ERR";

    // Raising the level filters lines already logged: the warning disappears with the next
    // refresh.
    logging.setMinLevel (logError);
    content.refresh();
    ASSERT_EQ (content.getNumRows(), 1);
    EXPECT_TRUE (content.getRowText (0).endsWith ("an error"));
}

TEST_F (LoggingWindowTest, PlacementComesFromThePositionFileOrDefaults)
{
    const juce::Array<juce::Rectangle<int>> screens { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (1920, 0, 1280, 1024) };
    // The usable area starts at y 30, below the screen's own top edge, which makes the two
    // fallbacks distinguishable.
    const juce::Rectangle<int> primary (0, 30, 1920, 1050);
    const auto file = sandbox.root().getChildFile ("position.json");

    struct Case
    {
        const char* content;
        juce::Rectangle<int> bounds;
        int level;
    };

    // Two fallbacks exist. Text that is unreadable or too small gives the fixed position 100, 100.
    // Readable bounds that lie on no screen give 100 px in from the primary area: 0 + 100 and 30 +
    // 100. A missing or non-numeric level counts as 0, and a leading "fs" does not disturb the
    // four numbers.
    const Case cases[] = {
        { R"({ "/window_pos": "200 150 700 900", "/log_level": 4 })", { 200, 150, 700, 900 }, 4 },
        { R"({ "/window_pos": "fs 2000 10 800 900" })", { 2000, 10, 800, 900 }, 0 },    // second screen
        { R"({ "/window_pos": "50 50 150 900" })", { 100, 100, 600, 800 }, 0 },         // too narrow
        { R"({ "/window_pos": "5000 5000 700 900" })", { 100, 130, 600, 800 }, 0 },     // screen is gone
        { "not json at all", { 100, 100, 600, 800 }, 0 },
        { R"({ "/window_pos": 12, "/log_level": "loud" })", { 100, 100, 600, 800 }, 0 },
    };

    for (const auto& c : cases)
    {
        file.replaceWithText (c.content);
        const auto placement = LoggingWindow::readPlacement (file, 1.0f, screens, primary);
        EXPECT_EQ (placement.bounds, c.bounds) << c.content;
        EXPECT_EQ (placement.level, c.level) << c.content;
    }

    // At twice the scale the same bounds no longer fit the first screen.
    file.replaceWithText (R"({ "/window_pos": "1000 100 700 900" })");
    // At scale 1 the right edge is 1000 + 700 = 1700, inside 1920. At scale 2 it would be 3400
    // physical pixels, so the fallback for bounds off the screen applies.
    EXPECT_EQ (LoggingWindow::readPlacement (file, 2.0f, screens, primary).bounds, juce::Rectangle<int> (100, 130, 600, 800));
}

TEST_F (LoggingWindowTest, RealWindowKeepsItsPlaceAndOtherSettings)
{
    SOLVI_REQUIRE_DISPLAY();

    const auto file = LoggingWindow::positionFile();
    file.getParentDirectory().createDirectory();
    // Written before the window is first asked for, because place and level are read when it is
    // created. The extra key stands for settings this window does not know.
    file.replaceWithText (R"({ "/window_pos": "120 110 640 820", "/log_level": 3, "/other": "kept" })");

    {
        auto& window = getLogWindow (settings);
        EXPECT_EQ (logging.getMinLevel(), 3);
        EXPECT_FALSE (window.isVisible()) << "created hidden";
        window.setVisible (true);
        // Differs from the stored bounds in all four numbers, so a file left unchanged would be
        // noticed.
        window.setBounds (130, 140, 650, 830);
        window.closeButtonPressed();
        EXPECT_FALSE (window.isVisible()) << "closing hides";
        EXPECT_EQ (&getLogWindow (settings), &window) << "one window per process";
    }

    // The file is read back only after the log is deleted. The fixture's logging reference is
    // invalid from here on.
    Logging::deleteInstance();

    const auto saved = juce::JSON::parse (file);
    EXPECT_EQ (saved["/other"].toString(), "kept");
    // Only the start is compared, which leaves room for text after the four numbers.
    EXPECT_TRUE (saved["/window_pos"].toString().startsWith ("130 140 650 830")) << saved["/window_pos"].toString();
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));
}
} // namespace
