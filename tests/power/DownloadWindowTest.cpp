// SPDX-License-Identifier: GPL-3.0-or-later
// The hours in which downloads run: the window's arithmetic, and the queue held outside it
// and running inside it, by a clock the test sets.
#include "products/DownloadConditions.h"
#include "products/DownloadWindow.h"
#include "products/ProductFixture.h"
#include "platform/SystemBus.h"

#include <cstdlib>

namespace
{
using namespace Solvi;
using test::pumpMessagesUntil;

// Tests the opening hours first as plain arithmetic on minutes since midnight, then through a real
// product manager. The queue fixture stores a window from 60 to 420 minutes, 01:00 to 07:00, and
// gives DownloadConditions a clock that reads the member now, which begins at noon. Tests move
// that clock and look at the queue position (negative while a download is held), the stored queue
// and the waiting reason. startConditions must run before setClock, which uses the conditions.
TEST (DownloadWindow, OpenHoursOverMidnightToo)
{
    struct Case
    {
        const char* start;
        const char* end;
        int hour, minute;
        bool open;
    };

    // The start belongs to the window and the end does not: 01:00 is open, 07:00 is closed. From
    // 23:00 to 02:00 the window wraps, so 23:30 and 01:59 are open but noon is not. Equal times
    // mean the whole day.
    const Case cases[] = {
        { "01:00", "07:00", 0, 59, false }, { "01:00", "07:00", 1, 0, true },   { "01:00", "07:00", 6, 59, true },
        { "01:00", "07:00", 7, 0, false },  { "23:00", "02:00", 23, 30, true }, { "23:00", "02:00", 1, 59, true },
        { "23:00", "02:00", 2, 0, false },  { "23:00", "02:00", 12, 0, false }, { "05:00", "05:00", 12, 0, true },
    };

    for (const auto& c : cases)
    {
        // The parsed times are dereferenced unchecked, so the table may hold only times that
        // parseTime accepts.
        const DownloadWindow window { true, *DownloadWindow::parseTime (c.start), *DownloadWindow::parseTime (c.end) };
        // juce::Time counts months from 0, so this is a day in January.
        EXPECT_EQ (window.isOpenAt (juce::Time (2027, 0, 4, c.hour, c.minute)), c.open)
            << window.describe() << " at " << c.hour << ":" << c.minute;
    }

    // Noon is minute 720, outside 60 to 420, so only the switch can make this window open.
    const DownloadWindow off { false, 60, 420 };
    EXPECT_TRUE (off.isOpenAt (juce::Time (2027, 0, 4, 12, 0))) << "a window switched off holds nothing";
}

TEST (DownloadWindow, TimesParseAndStay)
{
    // 1 * 60 + 5 = 65: the hour may have one digit, while "12:5" below shows that the minutes need
    // two.
    EXPECT_EQ (DownloadWindow::parseTime ("1:05"), 65);
    EXPECT_EQ (DownloadWindow::parseTime (" 23:59 "), 23 * 60 + 59);
    for (const auto* wrong : { "24:00", "12:60", "12:5", "1205", ":30", "ab:cd", "-1:00", "" })
        EXPECT_FALSE (DownloadWindow::parseTime (wrong).has_value()) << wrong;

    JsonFile settings;
    DownloadWindow { true, 23 * 60, 30 }.write (settings);
    const auto read = DownloadWindow::read (settings);
    EXPECT_TRUE (read.enabled);
    // The dash is written as UTF-8 bytes. The literal is split after \x93 because a hex escape
    // would otherwise swallow the digits 00 that follow.
    EXPECT_EQ (read.describe(), juce::String (juce::CharPointer_UTF8 ("23:00\xe2\x80\x93" "00:30")));
}

class DownloadWindowQueueTest : public test::ProductTest
{
protected:
    void SetUp() override
    {
        // No bus at all: the window does not need one, and the program goes on without it.
        setenv (SystemBus::addressVariable, "unix:path=/nonexistent/solvi-test-bus", 1);
        ProductTest::SetUp();
        loadFileLists ({ 1001, 1002 });
        // Stored before a test builds its conditions from these settings.
        DownloadWindow { true, 60, 7 * 60 }.write (settings);
    }

    void TearDown() override
    {
        // The conditions were built on *manager, so they go while it still exists.
        conditions.reset();
        ProductTest::TearDown();
        unsetenv (SystemBus::addressVariable);
    }

    // The lambda reads now at each call, so a later change of the member reaches conditions that
    // already exist.
    void startConditions() { conditions = std::make_unique<DownloadConditions> (*manager, settings, [this] { return now; }); }

    void setClock (int hour, int minute)
    {
        now = juce::Time (2027, 0, 4, hour, minute);
        // Makes the conditions look at the new time at once, so the test depends on no timer of
        // theirs.
        conditions->checkWindow();
    }

    void waitForFinish (int id)
    {
        // Waits for both the event and the empty queue, since the tests go on to check what holds
        // once a run is over. A failed ASSERT leaves this helper only, not the test that called
        // it.
        ASSERT_TRUE (pumpMessagesUntil ([this, id] { return events.has ("flash:finished:" + juce::String (id)) && manager->getQueueSize() == 0; }, 60000));
    }

    static juce::String windowText() { return juce::String (juce::CharPointer_UTF8 ("Waiting for the download window (01:00\xe2\x80\x93" "07:00)")); }

    juce::Time now { 2027, 0, 4, 12, 0 };
    std::unique_ptr<DownloadConditions> conditions;
};

TEST_F (DownloadWindowQueueTest, HeldOutsideRunsInside)
{
    // Taken before the conditions exist, so that a line logged while they are built is counted
    // too.
    const auto logStart = logSize();
    startConditions();

    manager->download (1002, false);
    EXPECT_LT (manager->getQueuePosition (1002), 0) << "outside the window nothing starts";
    ASSERT_NE (manager->getStoredQueue().find (1002), nullptr) << "but the download keeps its place";
    EXPECT_FALSE (manager->isPaused (1002));
    EXPECT_EQ (manager->getWaitingReason(), windowText());

    // Minute 419, the last one inside the window, as the end at 420 is excluded.
    setClock (6, 59);
    EXPECT_GE (manager->getQueuePosition (1002), 0) << "the window's start starts it";
    waitForFinish (1002);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);
    EXPECT_TRUE (manager->getWaitingReason().isEmpty());

    // A download whose end has come through: every log line about the missing bus is in.
    EXPECT_EQ (countLogLines (logStart, "Sleep and metered-link awareness is off"), 1);
}

TEST_F (DownloadWindowQueueTest, StartNowRunsWhatWaitsOnceUntilTheQueueEmpties)
{
    startConditions();
    manager->download (1002, false);
    manager->download (1001, false);
    // 1002 was asked for first and stays first: the order is that of the requests, not of the ids.
    EXPECT_EQ (manager->getHeldIds(), (std::vector<int> { 1002, 1001 })) << "in the stored queue's order";
    const auto before = contentRequests (1001) + contentRequests (1002);

    manager->startHeldNow();
    // The clock still says the window is closed: its next look must not hold the run.
    conditions->checkWindow();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:finished:1001") && events.has ("flash:finished:1002") && manager->getQueueSize() == 0; },
                                    60000));
    EXPECT_GT (contentRequests (1001) + contentRequests (1002), before + 1) << "both were fetched";
    EXPECT_TRUE (manager->getHeldIds().empty());

    // The queue has emptied: the window holds what is asked for next.
    manager->getProduct (1001).installState = ProductManager::outdated;
    manager->download (1001, false);
    EXPECT_LT (manager->getQueuePosition (1001), 0);
    EXPECT_EQ (manager->getHeldIds(), std::vector<int> { 1001 });
    EXPECT_EQ (manager->getWaitingReason(), windowText());
}

TEST_F (DownloadWindowQueueTest, TheEndStopsDownloadsAndLeavesThePersonsPausesAlone)
{
    // Set directly, because setClock needs conditions that do not exist yet. They thus start with
    // the window open.
    now = juce::Time (2027, 0, 4, 2, 0);
    startConditions();
    // Keeps 1001 in transfer long enough for the clock to reach the window's end.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "bytesPerSecond", 2000 } }));

    manager->download (1001, false);
    manager->download (1002, false);
    // A pause made by the person, to be told apart from the window's hold on 1001 later.
    ASSERT_TRUE (manager->pause (1002));
    // Without this wait the window could close before the transfer began, and the test would not
    // show a running download being stopped.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->getProduct (1001).jobState == ProductManager::downloading; }, 20000));

    // Minute 420 is the first closed one.
    setClock (7, 0);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("flash:cancel:1001") && manager->getQueueSize() == 0; }, 20000));
    EXPECT_NE (manager->getStoredQueue().find (1001), nullptr);
    EXPECT_FALSE (manager->isPaused (1001)) << "the window's hold is no pause of the person's";
    EXPECT_TRUE (manager->isPaused (1002));
    EXPECT_EQ (manager->getWaitingReason(), windowText());

    ASSERT_TRUE (server->clearFaults());
    // Minute 60 is the first open one. 1001 continues from the stored queue without a new call to
    // download.
    setClock (1, 0);
    waitForFinish (1001);
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    EXPECT_TRUE (manager->isPaused (1002)) << "the window's start resumes no pause of the person's";
    EXPECT_LT (manager->getQueuePosition (1002), 0);
}
} // namespace
