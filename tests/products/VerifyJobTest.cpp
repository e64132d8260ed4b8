// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "products/DownloadJob.h"
#include "products/PartFiles.h"
#include "products/ProductFixture.h"

#include <sys/stat.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

class VerifyJobTest : public test::ProductTest
{
protected:
    void verify (int id, bool deep) { verifyAndWait (id, deep); }

    /** Gives a product a file list of small files written here, without a download. */
    void useLocalFileList (int id, const std::vector<std::pair<juce::String, std::string>>& files)
    {
        // The total is a placeholder here and is overwritten once all the contents have been
        // counted.
        nlohmann::json list = { { "files", nlohmann::json::array() }, { "total_length", 0 } };
        juce::int64 total = 0;
        for (const auto& [path, content] : files)
        {
            // The manager resolves the "$zorvan$" prefix itself, so the file lands exactly where
            // the check will look for it.
            const auto file = manager->resolveServerPath (path);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (content);
            // Writing the text stamps the file with the current time, so the date is set
            // afterwards. 1600000000000 ms is the same instant as the MTIME text below; change
            // both together or a quick check fails.
            file.setLastModificationTime (juce::Time (1600000000000));
            list["files"].push_back ({ { "NAME", path.toStdString() },
                                       { "SIZE", content.size() },
                                       { "CRC32C", Crc32c::of (content.data(), content.size()) },
                                       { "MTIME", "2020-09-13T12:26:40Z" } });
            total += (juce::int64) content.size();
        }
        list["total_length"] = total;

        auto& product = manager->getProduct (id);
        // A failed assertion leaves this helper but not the calling test, which would go on
        // without a usable list.
        ASSERT_TRUE (manager->updateFileList (product, juce::String (list.dump())));
        // The list is not ready when updateFileList returns. Messages are pumped until the pending
        // flag clears, and a check must not start before that.
        ASSERT_TRUE (pumpMessagesUntil ([&product] { return ! product.fileListPending; }, 5000));
    }
};

// Takes one product through quick and deep checks in sequence. The steps build on each other: each
// starts from the disk state the previous one left.
TEST_F (VerifyJobTest, DateTwoSecondsOffPassesAQuickCheckThreeSecondsDoNot)
{
    useLocalFileList (1002, { { "$zorvan$/Expansions/X/a.bank", "alpha" }, { "$zorvan$/Expansions/X/b.bank", "beta" } });
    const auto file = manager->resolveServerPath ("$zorvan$/Expansions/X/a.bank");
    const auto expected = manager->getProduct (1002).files.front().modificationTime;
    // Confirms that the MTIME text was parsed to the milliseconds given to the file, since the
    // offsets below are added to this value.
    ASSERT_EQ (expected, 1600000000000);

    verify (1002, false);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);

    // Exactly two seconds late is still within the tolerance; the next step is three seconds early
    // and falls outside it.
    file.setLastModificationTime (juce::Time (expected + 2000));
    verify (1002, false);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);

    file.setLastModificationTime (juce::Time (expected - 3000));
    verify (1002, false);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::outdated);
    // The contents are 5 and 4 bytes. With the 5-byte file rejected, 4 of 9 bytes count as done.
    EXPECT_DOUBLE_EQ (manager->getProduct (1002).progress, 4.0 / 9.0);

    // Matching content: the deep check sets the date right and keeps the product.
    verify (1002, true);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), expected);

    // Right size, other bytes: only the deep check sees it.
    file.replaceWithText ("alphA");
    // The new text is also 5 bytes long. Putting the listed date back leaves the bytes as the one
    // difference, which a quick check does not read.
    file.setLastModificationTime (juce::Time (expected));
    verify (1002, false);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::installed);
    verify (1002, true);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::outdated);

    // An emptied library: nothing present, nothing broken.
    libraryFolder ("Zorvan").deleteRecursively();
    // The folder itself is put back, so the check meets an empty library and not a missing one.
    libraryFolder ("Zorvan").createDirectory();
    verify (1002, false);
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::notInstalled);
    EXPECT_DOUBLE_EQ (manager->getProduct (1002).progress, 0.0);
}

TEST_F (VerifyJobTest, ACheckRemovesOnlyThePartsOfRightFilesAndFollowsALinkInside)
{
    // Parts beside the two files of one folder are removed name by name; the folder of
    // twelve is read once for them.
    std::vector<std::pair<juce::String, std::string>> files;
    // Gives f0 and f1 in Few and f0 to f11 in Many, 14 files in all.
    for (const auto& [folder, count] : { std::pair<juce::String, int> ("Few", 2), std::pair<juce::String, int> ("Many", 12) })
        for (int i = 0; i < count; ++i)
            files.push_back ({ "$zorvan$/" + folder + "/f" + juce::String (i) + ".bank", "content " + std::to_string (i) });
    useLocalFileList (1002, files);

    const auto fileAt = [this] (const juce::String& path) { return manager->resolveServerPath (path); };
    const auto partOf = [&fileAt] (const juce::String& path) { return partFileFor (fileAt (path)); };
    // Each listed file starts with a part beside it, so whatever is gone afterwards was removed by
    // the check.
    for (const auto& entry : files)
        ASSERT_TRUE (partOf (entry.first).replaceWithText ("part"));

    // Another size, a missing file, and a link to the right content elsewhere in the library.
    for (const auto* folder : { "Few", "Many" })
        ASSERT_TRUE (fileAt ("$zorvan$/" + juce::String (folder) + "/f1.bank").replaceWithText ("longer content"));
    ASSERT_TRUE (fileAt ("$zorvan$/Many/f2.bank").deleteFile());
    const auto real = libraryFolder ("Zorvan").getChildFile ("Elsewhere/f3.bank");
    // Content and date equal those listed for f3, so a quick check that follows the link finds
    // nothing wrong.
    ASSERT_TRUE (real.create() && real.replaceWithText ("content 3") && real.setLastModificationTime (juce::Time (1600000000000)));
    // The plain file has to go first, so that the link can take over its name.
    ASSERT_TRUE (fileAt ("$zorvan$/Many/f3.bank").deleteFile());
    ASSERT_TRUE (real.createSymbolicLink (fileAt ("$zorvan$/Many/f3.bank"), true));

    verify (1002, false);

    for (const auto& entry : files)
    {
        // The slash and the full ending keep f11.bank from matching f1.bank. Three files are
        // wrong: f1 in both folders and f2 in Many; their parts stay and the other eleven go.
        const auto wrong = entry.first.endsWith ("/f1.bank") || entry.first.endsWith ("/f2.bank");
        EXPECT_EQ (partOf (entry.first).existsAsFile(), wrong) << entry.first;
    }
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::outdated);
    const auto& listed = manager->getProduct (1002).files;
    const auto linked = *std::find_if (listed.begin(), listed.end(), [] (const auto& f) { return f.path == "$zorvan$/Many/f3.bank"; });
    EXPECT_TRUE (linked.ok);
    // 9 is the length of "content 3", so the size was taken from the link's target.
    EXPECT_EQ (linked.localSize, 9);

    // A folder that may be entered but not listed still has the parts of right files removed.
    const auto many = libraryFolder ("Zorvan").getChildFile ("Many");
    // The first check removed this part, so it is written again for the second one.
    ASSERT_TRUE (partOf ("$zorvan$/Many/f0.bank").replaceWithText ("part"));
    // Mode 0300 lets the owner enter the folder and delete in it but not read its names, so parts
    // can be found there only by trying each name.
    ASSERT_EQ (::chmod (many.getFullPathName().toRawUTF8(), 0300), 0);
    verify (1002, false);
    ::chmod (many.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (partOf ("$zorvan$/Many/f0.bank").existsAsFile());
    EXPECT_TRUE (partOf ("$zorvan$/Many/f1.bank").existsAsFile());
}

// A sample file missing from the list is deleted when it lies directly in the folder and the
// product is not in development. Files in subfolders stay either way.
TEST_F (VerifyJobTest, StraySampleFilesAreDeletedUnlessInDevelopment)
{
    useLocalFileList (1003, { { "$zorvan$/Samples/kept.zvs", "abc" } });
    const auto folder = libraryFolder ("Zorvan").getChildFile ("Samples");
    const auto stray = folder.getChildFile ("old.zvs");
    const auto nested = folder.getChildFile ("sub/nested.zvs");

    for (const bool inDevelopment : { true, false })
    {
        SCOPED_TRACE (inDevelopment);
        // Both files are set up again in each round, so neither round depends on what the other
        // left.
        stray.replaceWithText ("old");
        nested.create();
        manager->getProduct (1003).inDevelopment = inDevelopment;
        verify (1003, false);

        EXPECT_EQ (stray.existsAsFile(), inDevelopment);
        EXPECT_TRUE (nested.existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("kept.zvs").existsAsFile());
        EXPECT_EQ (manager->getProduct (1003).installState, ProductManager::installed);
    }
}

TEST_F (VerifyJobTest, ALongListIsCheckedWholeInBothHalves)
{
    // A list this long is resolved in two halves at once: a wrong file in each half, and in
    // each of two folders, must still be found, and only there.
    std::vector<std::pair<juce::String, std::string>> files;
    // Indices 0 to 599 go to First and 600 to 1199 to Second, so entries 100 and 1100 below lie in
    // different folders and different halves.
    for (int i = 0; i < 1200; ++i)
        files.push_back ({ "$zorvan$/" + juce::String (i < 600 ? "First" : "Second") + "/f" + juce::String (i) + ".bank",
                           "content " + std::to_string (i) });
    useLocalFileList (1002, files);

    const auto fileAt = [this] (const juce::String& path) { return manager->resolveServerPath (path); };
    // The new text has 12 bytes and the listed "content 100" has 11, so the size alone gives it
    // away.
    ASSERT_TRUE (fileAt (files[100].first).replaceWithText ("another size"));
    ASSERT_TRUE (fileAt (files[1100].first).deleteFile());

    verify (1002, false);

    const auto& listed = manager->getProduct (1002).files;
    ASSERT_EQ (listed.size(), files.size());
    std::vector<juce::String> wrong;
    for (const auto& file : listed)
        if (! file.ok)
            wrong.push_back (file.path);
    // Comparing whole vectors also catches extra entries and a changed order.
    EXPECT_EQ (wrong, (std::vector<juce::String> { files[100].first, files[1100].first }));
    EXPECT_EQ (manager->getProduct (1002).installState, ProductManager::outdated);
}

TEST_F (VerifyJobTest, MinimumSystemAndMissingFileList)
{
    // The one file is right on disk, so the state below depends on the minimum system alone.
    useLocalFileList (1004, { { "$zorvan$/Expansions/Y/a.bank", "alpha" } });

    // The change falls between "12", which is still accepted, and "13", which is not.
    const std::pair<const char*, int> cases[] = {
        { "", ProductManager::installed },
        { "10.0", ProductManager::installed },
        { "11", ProductManager::installed },
        { "12", ProductManager::installed },
        { "13", ProductManager::incompatible },
    };

    for (const auto& [minimum, state] : cases)
    {
        SCOPED_TRACE (minimum);
        manager->getProduct (1004).minWindows = minimum;
        verify (1004, true);
        EXPECT_EQ (manager->getProduct (1004).installState, state);
        EXPECT_EQ (manager->getQueueSize(), 0) << "a deep verification leaves no queue entry";
        if (state == ProductManager::incompatible)
        {
            // An incompatible product reports no progress although its file is complete on disk.
            EXPECT_DOUBLE_EQ (manager->getProduct (1004).progress, 0.0);
        }
    }

    // No file list: not available.
    verify (1005, false);
    EXPECT_EQ (manager->getProduct (1005).installState, ProductManager::notAvailable);
}
} // namespace
