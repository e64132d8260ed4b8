// SPDX-License-Identifier: GPL-3.0-or-later
// The download display's texts from the batch counters: which fraction counts, when texts
// are rebuilt, the time left and the speed, an empty queue, and the sidebar's queue button.
#include "common/TransferTexts.h"
#include "gui/CatalogFixture.h"
#include "ui/screens/GUI_QueueButton.h"

namespace
{
using namespace Solvi::test;
using Counters = ProgressFormatter::Counters;

// Feeds hand-made counter snapshots and speed samples to the formatter and reads its texts back,
// while a subscriber counts the notifications. The formatter compares each snapshot with what it
// last built, so the order of updates within a test matters and a step means nothing on its own.
// Tests that expect an exact count set the counter to zero just before the step they judge. The
// last test makes no update calls and lets the download manager drive the formatter.
class ProgressFormatterTest : public CatalogTest
{
protected:
    void SetUp() override
    {
        formatter.addSubscriber (&subscriber, [this] { ++told; });
    }

    // The callback writes to a member of this fixture, so it has to be gone before the fixture is
    // destroyed.
    void TearDown() override { formatter.removeSubscriber (&subscriber); }

    // Leaves onlyAnInstaller at its default; the installer case sets it afterwards.
    static Counters batch (int queueSize, int files, int filesDone, juce::int64 total, juce::int64 done, double elapsed = 10)
    {
        Counters c;
        c.queueSize = queueSize;
        c.fileCount = files;
        c.filesDone = filesDone;
        c.totalBytes = total;
        c.doneBytes = done;
        c.elapsedSeconds = elapsed;
        return c;
    }

    // Never shown: it is the identity under which the callback is added and removed.
    juce::Component subscriber;
    int told = 0;
};

TEST_F (ProgressFormatterTest, TheFractionCountsFilesUnlessOneInstallerIsAllThereIs)
{
    // One file of four gives 0.25, whereas the bytes would give 0.9.
    formatter.update (batch (2, 4, 1, 10000000, 9000000));
    EXPECT_DOUBLE_EQ (formatter.getFraction(), 0.25) << "files, not bytes";
    EXPECT_EQ (formatter.getPercent(), "25.0%");
    EXPECT_EQ (formatter.getDone(), "9.00 MB");
    EXPECT_EQ (formatter.getTotal(), "10.00 MB");
    EXPECT_EQ (formatter.getLastQueueSize(), 2);
    EXPECT_EQ (told, 1);

    // An empty snapshot clears the batch before, so the installer starts from nothing.
    formatter.update (Counters {});
    // No file is done, so counting files would give 0. The bytes give 41.15 percent, which is cut
    // to 41.1 and not rounded up.
    auto installer = batch (1, 1, 0, 3000000, 1234567);
    installer.onlyAnInstaller = true;
    formatter.update (installer);
    EXPECT_EQ (formatter.getPercent(), "41.1%") << "one installer: its bytes";

    formatter.update (batch (1, 0, 0, 0, 0));
    EXPECT_DOUBLE_EQ (formatter.getFraction(), 1234567.0 / 3000000.0) << "no files counted yet: nothing is rebuilt";
}

TEST_F (ProgressFormatterTest, SmallStepsAreNotRebuiltButAQueueChangeIsReported)
{
    formatter.update (batch (3, 1000, 100, 100000000, 10000000));
    const auto percent = formatter.getPercent();
    const auto done = formatter.getDone();
    told = 0;

    // Exactly 100000 bytes more, the largest step that is still ignored, with the file fraction
    // unchanged at 0.1.
    formatter.update (batch (3, 1000, 100, 100000000, 10000000 + 100000));
    EXPECT_EQ (told, 0) << "less than 0.001 and at most 100000 bytes: nothing";

    formatter.update (batch (2, 1000, 100, 100000000, 10000000 + 100000));
    EXPECT_EQ (told, 1) << "the queue shrank: only its size";
    EXPECT_EQ (formatter.getLastQueueSize(), 2);
    EXPECT_EQ (formatter.getDone(), done);

    // Just one byte more than the update before. It is rebuilt because the step is measured from
    // the last rebuilt value, 10000000, and not from the snapshots skipped since.
    formatter.update (batch (2, 1000, 100, 100000000, 10000000 + 100001));
    EXPECT_EQ (formatter.getDone(), "10.10 MB") << "more than 100000 bytes: rebuilt";

    // The bytes stay the same, so the file count alone causes this rebuild: 100 of 1000 becomes
    // 101 of 1000.
    formatter.update (batch (2, 1000, 101, 100000000, 10100001));
    EXPECT_EQ (formatter.getPercent(), "10.1%") << "the fraction grew by 0.001";
    EXPECT_NE (formatter.getPercent(), percent);

    formatter.update (batch (3, 1000, 101, 100000000, 10100001));
    EXPECT_EQ (formatter.getLastQueueSize(), 3) << "the queue grew: rebuilt";
}

TEST_F (ProgressFormatterTest, TimeLeftAndSpeedFollowTheTransferTextsAndStoppingReadsADash)
{
    // The rules of both texts are the core's (TransferTexts, tested there); the formatter
    // feeds them each rebuilt batch and each speed sample, in that order.
    Solvi::TransferTexts::RemainingTime remaining;
    // The second step changes only the elapsed time, the third only the bytes.
    const std::pair<double, juce::int64> steps[] = { { 4.9, 1000 }, { 100, 1000 }, { 100, 2000 } };
    int filesDone = 0;
    for (const auto& [elapsed, done] : steps)
    {
        // One more file per step raises the fraction by 0.1, which forces a rebuild. The byte
        // steps are far too small for that, and without it the two calculations would no longer
        // see the same sequence.
        formatter.update (batch (1, 10, ++filesDone, 61000, done, elapsed));
        EXPECT_EQ (formatter.getRemaining(), remaining.update (elapsed, 61000, done)) << elapsed << " s";
    }

    // A second instance given the same samples, since the text may depend on those that came
    // before.
    Solvi::TransferTexts::Speed speed;
    for (const auto sample : { 12600000.0, 0.0 })
    {
        formatter.sampleSpeed (false, sample);
        EXPECT_EQ (formatter.getSpeed(), speed.update (sample));
    }

    // What the formatter adds: a dash while the queue is empty or a stop question is open,
    // told once, and smoothing that starts again afterwards.
    told = 0;
    // The sample itself is high, so the dash can only come from the stop flag.
    formatter.sampleSpeed (true, 12600000);
    EXPECT_EQ (formatter.getSpeed(), "-");
    EXPECT_EQ (told, 1);
    // Reads as 12 KB/s only if the earlier samples have no share in it.
    formatter.sampleSpeed (false, 12300);
    EXPECT_EQ (formatter.getSpeed(), "12 KB/s") << "after a stop the smoothing starts again";
}

TEST_F (ProgressFormatterTest, AnEmptyQueueClearsTheTextsAndTheQueueButton)
{
    GUI_QueueButton button (formatter);
    button.setSize (146, 67);
    EXPECT_EQ (button.getBadgeText(), "0");

    // The queue size of 12 differs from the file counts, so the badge cannot pass by showing one
    // of those. The button is not called directly; it follows the formatter.
    formatter.update (batch (12, 4, 2, 1000, 500));
    EXPECT_EQ (button.getBadgeText(), "12");
    EXPECT_DOUBLE_EQ (button.getProgressBar().getFraction(), 0.5);
    EXPECT_EQ (button.getProgressBar().getBounds(), juce::Rectangle<int> (12, 40, 125, 2));

    told = 0;
    formatter.update (Counters {});
    EXPECT_EQ (told, 1);
    for (const auto& text : { formatter.getDone(), formatter.getTotal(), formatter.getPercent(), formatter.getRemaining() })
        EXPECT_TRUE (text.isEmpty()) << text;
    // Compared exactly, because an empty queue sets the fraction to zero.
    EXPECT_EQ (formatter.getFraction(), 0.0);
    EXPECT_EQ (button.getBadgeText(), "0");
    EXPECT_EQ (button.getProgressBar().getFraction(), 0.0);
}

TEST_F (ProgressFormatterTest, TheManagersQueueDrivesTheTextsAndTheSpeedTimer)
{
    loadCatalog();
    // The size is checked right after this call, without running the message loop in between.
    manager.download (101, false);
    EXPECT_EQ (formatter.getLastQueueSize(), 1) << "the queue event updates at once";
    // Only more than zero, as the number of notifications for one download is not part of the
    // rule.
    EXPECT_GT (told, 0);

    manager.stopAll();
    EXPECT_EQ (formatter.getLastQueueSize(), 0);
    EXPECT_EQ (formatter.getSpeed(), "-");
}
} // namespace
