// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UserContentMigration.h"
#include "diagnostics/Logging.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
// Checks that files from an old folder, named with 32 characters, are copied one level up into the
// data folder with their subfolders, and only where the copy there is missing or older. File times
// decide this, so every file gets its time set explicitly. Results are read from the files and
// from the log.
TEST (UserContentMigration, CopiesOnlyWhatIsNewerFromThirtyTwoCharacterFolders)
{
    Solvi::test::Sandbox sandbox;
    Solvi::Logging::deleteInstance();

    const auto appData = sandbox.root().getChildFile ("depot");
    const auto old = appData.getChildFile (juce::String::repeatedString ("a", 32));
    const auto now = juce::Time::getCurrentTime();

    // The time is set last, since writing the text would set it to the present again.
    auto write = [] (const juce::File& f, const char* text, juce::Time time)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        f.setLastModificationTime (time);
    };

    write (old.getChildFile ("cookies"), "old cookies", now);
    write (old.getChildFile ("cache/images/a.png"), "image", now);
    write (old.getChildFile ("newer-target"), "stale", now - juce::RelativeTime::hours (1));
    // Equal times count as up to date, so the existing target must keep its own text.
    write (old.getChildFile ("same-age"), "same", now);
    write (appData.getChildFile ("newer-target"), "kept", now);
    write (appData.getChildFile ("same-age"), "kept too", now);
    write (appData.getChildFile (juce::String::repeatedString ("b", 31) + "/ignored"), "x", now);

    Solvi::migrateUserContent (appData);

    EXPECT_EQ (appData.getChildFile ("cookies").loadFileAsString(), "old cookies");
    EXPECT_EQ (appData.getChildFile ("cache/images/a.png").loadFileAsString(), "image");
    EXPECT_EQ (appData.getChildFile ("newer-target").loadFileAsString(), "kept");
    EXPECT_EQ (appData.getChildFile ("same-age").loadFileAsString(), "kept too");
    EXPECT_FALSE (appData.getChildFile ("ignored").exists()) << "31-character folders are not old layouts";
    EXPECT_TRUE (old.getChildFile ("cookies").existsAsFile()) << "the old folder stays";

    // Copied are the cookies and the image; skipped are the newer and the equally old target. The
    // file in the 31-character folder must leave no entry of either kind. The log was emptied at
    // the start, so nothing else is counted.
    int copied = 0, skipped = 0;
    for (const auto& entry : Solvi::Logging::getInstance()->getEntries())
    {
        copied += entry.text.startsWith ("Copy ");
        skipped += entry.text.startsWith ("No need to copy ");
    }
    EXPECT_EQ (copied, 2);
    EXPECT_EQ (skipped, 2);

    Solvi::Logging::deleteInstance();
}
} // namespace
