// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ContentFolderJobs.h"
#include "products/ProductFixture.h"
#include "support/Skips.h"

#include <sys/mount.h>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

// The free space of each root is passed in as a plain number, so the choice doesn't depend on the
// disks of the machine that runs the test. Two rules are checked in turn: the root with the most
// free space wins, unless a sibling library already exists on disk.
TEST (DefaultLibraryFolder, MostFreeRootOrBesideASibling)
{
    test::Sandbox sandbox;
    const auto a = sandbox.root().getChildFile ("a"), b = sandbox.root().getChildFile ("b");
    // The largest number stands in the middle, so picking simply the first or the last root would
    // fail.
    const std::vector<std::pair<juce::File, juce::int64>> roots { { a, 10 }, { b, 30 }, { sandbox.root(), 20 } };

    EXPECT_EQ (ProductManager::chooseDefaultLibraryFolder ("Zorvan", {}, roots), b.getFullPathName() + "/Solvi/Zorvan library");
    // Without a root there is nothing to build on: the result is an empty string, not a relative
    // path.
    EXPECT_EQ (ProductManager::chooseDefaultLibraryFolder ("Zorvan", {}, {}), "");

    const auto sibling = a.getChildFile ("Solvi/Tramor library");
    EXPECT_EQ (ProductManager::chooseDefaultLibraryFolder ("Zorvan", { sibling.getFullPathName() }, roots),
               b.getFullPathName() + "/Solvi/Zorvan library")
        << "a sibling folder that does not exist does not count";

    ASSERT_TRUE (sibling.createDirectory());
    // Root `a` has the least free space, 10 against 30, yet wins now that the sibling beside it
    // exists. The empty entry ahead of it must be passed over without ending the search.
    EXPECT_EQ (ProductManager::chooseDefaultLibraryFolder ("Zorvan", { "", sibling.getFullPathName() }, roots),
               a.getFullPathName() + "/Solvi/Zorvan library");
}

TEST (MoveProgress, NeverFullBeforeTheEnd)
{
    // Exactly 1.0 needs arrived to equal total. With 12 of 10, more than was counted at the start,
    // the fraction is held at 0.99, and an empty move of 0 of 0 counts as complete instead of
    // dividing by zero.
    const std::tuple<juce::int64, juce::int64, float> cases[] = {
        { 0, 10, 0.0f }, { 5, 10, 0.5f }, { 9, 10, 0.9f }, { 10, 10, 1.0f }, { 12, 10, 0.99f }, { 0, 0, 1.0f },
    };
    for (const auto& [arrived, total, fraction] : cases)
        EXPECT_FLOAT_EQ (MoveContentFolderJob::progressFraction (arrived, total), fraction) << arrived << "/" << total;
}

TEST (UserFolderMerge, IdenticalFilesMergeDifferentOnesBecomeNumberedSiblings)
{
    test::Sandbox sandbox;
    const auto source = sandbox.root().getChildFile ("old"), target = sandbox.root().getChildFile ("new");
    // `create()` also makes the missing parent folders, which `replaceWithText` doesn't do. The
    // plain writes to `b.txt` below rely on this line having made the folder.
    source.getChildFile ("same.txt").create(), source.getChildFile ("same.txt").replaceWithText ("same");
    source.getChildFile ("b.txt").replaceWithText ("new");
    source.getChildFile ("sub/c.txt").create(), source.getChildFile ("sub/c.txt").replaceWithText ("c");
    target.getChildFile ("same.txt").create(), target.getChildFile ("same.txt").replaceWithText ("same");
    target.getChildFile ("b.txt").replaceWithText ("old");
    // With `b.txt` and `b(2).txt` both taken by other text, the incoming "new" has to go on to the
    // first free number, 3.
    target.getChildFile ("b(2).txt").replaceWithText ("older");

    EXPECT_EQ (mergeFolderInto (source, target), 0);

    EXPECT_EQ (target.getChildFile ("same.txt").loadFileAsString(), "same");
    EXPECT_EQ (target.getChildFile ("b.txt").loadFileAsString(), "old");
    EXPECT_EQ (target.getChildFile ("b(2).txt").loadFileAsString(), "older");
    EXPECT_EQ (target.getChildFile ("b(3).txt").loadFileAsString(), "new");
    EXPECT_EQ (target.getChildFile ("sub/c.txt").loadFileAsString(), "c");
    // `same.txt` has to leave the source too, although nothing new was written for it. Only files
    // are counted, so this says nothing about emptied folders.
    EXPECT_EQ (source.findChildFiles (juce::File::findFiles, true).size(), 0);
}

// If the empty folder were simply put in place of the variable, "$zorvan$/etc/passwd" would become
// the absolute path "/etc/passwd". Both the text expansion and the stricter server path have to
// give an empty result instead.
TEST (ContentFoldersRules, AVariableWithoutAFolderIsRefused)
{
    ContentFolders folders;
    folders.setPathVariable ("Zorvan", "");
    EXPECT_EQ (folders.expandPath ("$zorvan$/etc/passwd"), juce::String());
    EXPECT_EQ (folders.resolveServerPath ("$zorvan$/etc/passwd"), juce::File());
}

TEST (ContentFoldersRules, TheUsabilityProbeLeavesWhatItDidNotMake)
{
    // `TemporaryFile` only picks an unused name here; the library folder is then made under that
    // name. Its destructor can't delete a folder that still has content, hence the recursive
    // delete at the end.
    const juce::TemporaryFile scratch;
    const auto library = scratch.getFile();
    ASSERT_TRUE (library.createDirectory());
    // A plain file of this name stops a folder of the same name from being made, which forces the
    // probe to fail partway.
    ASSERT_TRUE (library.getChildFile ("Samples").replaceWithText ("a user's file"));

    EXPECT_FALSE (ContentFolders::isUsableLibraryFolder (library)) << "no Samples folder can be made there";
    EXPECT_EQ (library.getChildFile ("Samples").loadFileAsString(), "a user's file");
    EXPECT_FALSE (library.getChildFile ("NKS").exists()) << "the folders it made for the probe are gone again";

    ASSERT_TRUE (library.getChildFile ("Samples").deleteFile());
    EXPECT_TRUE (ContentFolders::isUsableLibraryFolder (library));
    // The probe has to tidy up after a success as well: neither files nor folders may be left
    // behind.
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    library.deleteRecursively();
}

// Runs moves against a live manager. The helpers contain fatal assertions, which only return from
// the helper itself, so the tests wrap the calls in `ASSERT_NO_FATAL_FAILURE` to stop as well.
class ContentFoldersTest : public test::ProductTest
{
protected:
    /** Forty files of growing sizes in four folders, beside what the catalog put there. */
    void fillLibrary (const juce::File& library)
    {
        // The catalog's auto-download lands in the library too: it moves along with the rest.
        ASSERT_TRUE (pumpMessagesUntil ([&library] { return library.getChildFile ("factory-tags.json").existsAsFile(); }, 20000));

        // File i holds 1000 * i bytes: `f0.bank` is empty, `f39.bank` has 39,000, and together
        // they make 780,000 bytes. The test with a second drive relies on that total fitting into
        // 16m but not into 300k.
        for (int i = 0; i < 40; ++i)
        {
            const auto file = library.getChildFile ("Folder" + juce::String (i % 4)).getChildFile ("f" + juce::String (i) + ".bank");
            ASSERT_TRUE (file.create() && file.replaceWithText (juce::String::repeatedString ("x", 1000 * i)));
        }
    }

    /** Every file under `folder` by its relative path, with its size. */
    static std::map<juce::String, juce::int64> contentOf (const juce::File& folder)
    {
        // The map sorts by path, so two folders compare equal whatever order the file system lists
        // them in. Sizes are compared, not bytes, and empty folders don't show up.
        std::map<juce::String, juce::int64> content;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            content[entry.getFile().getRelativePathFrom (folder)] = entry.getFileSize();
        return content;
    }

    /** Moves Zorvan's library and waits for the move's end. */
    void moveAndWait (const juce::File& destination)
    {
        // A task event whose first value is 2 ends a move, whether it succeeded or failed. Ends of
        // earlier moves may still be in the list, so they are counted before the move starts and
        // the wait is for one more.
        const auto endsBefore = std::count_if (events.tasks.begin(), events.tasks.end(), [] (const auto& t) { return t.first == 2; });
        manager->moveContentFolder ("Zorvan", destination.getFullPathName());
        ASSERT_TRUE (pumpMessagesUntil ([&]
                                        { return std::count_if (events.tasks.begin(), events.tasks.end(), [] (const auto& t) { return t.first == 2; })
                                                 > endsBefore; },
                                        30000));
    }
};

TEST_F (ContentFoldersTest, ExpandPathAndServerPaths)
{
    const auto library = libraryFolder ("Zorvan").getFullPathName();
    // Expansion alone returns text without a variable unchanged, but gives an empty string for an
    // unknown variable or a path that climbs out of its folder.
    const std::pair<const char*, juce::String> cases[] = {
        { "$zorvan$/Presets/a.zpreset", library + "/Presets/a.zpreset" },
        { "$tmp$/x", Paths::tempFolder().getFullPathName() + "/x" },
        { "$app$/Installers/S.exe", Paths::commonAppData().getFullPathName() + "/Installers/S.exe" },
        { "$unknown$/a", "" },
        { "$zorvan$/../escape", "" },
        { "no variable/at all", "no variable/at all" },
    };
    for (const auto& [path, expanded] : cases)
        EXPECT_EQ (manager->expandPath (path), expanded) << path;

    // Server paths are held to more than expansion: they must start with a known variable and name
    // something below its folder. The library folder itself is refused in each of its spellings.
    for (const auto* refused : { "/etc/passwd", "relative/file", "$zorvan$", "$zorvan$/", "$zorvan$/.", "$zorvan$/..", "$unknown$/x",
                                 "$zorvan$x/a" /* a sibling whose name begins like the library's */ })
        EXPECT_EQ (manager->resolveServerPath (refused), juce::File()) << refused;

    // A symbolic link inside the library that leads out of it is no way out.
    ASSERT_TRUE (sandbox->root().createSymbolicLink (libraryFolder ("Zorvan").getChildFile ("link"), true));
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/link/x"), juce::File());
    // The link itself is refused as a target, not just what lies behind it.
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/link"), juce::File());
    // Nothing here has created `a` or `b`: a target doesn't have to exist to be resolved.
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/a/b"), juce::File (library + "/a/b"));

    // One that stays inside is followed; a way back up that ends inside is only text.
    ASSERT_TRUE (libraryFolder ("Zorvan").getChildFile ("real").createDirectory());
    ASSERT_TRUE (libraryFolder ("Zorvan").getChildFile ("real").createSymbolicLink (libraryFolder ("Zorvan").getChildFile ("alias"), true));
    // The link is followed only to check where it leads; the returned path keeps the spelling with
    // `alias`.
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/alias/x"), juce::File (library + "/alias/x"));
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/a/../b"), juce::File (library + "/b"));
    // The ".." cancels "link" as text, before any link is followed. The file system would instead
    // go to the parent of the folder the link points to, outside the library.
    EXPECT_EQ (manager->resolveServerPath ("$zorvan$/link/../b"), juce::File (library + "/b"));
}

TEST_F (ContentFoldersTest, FamiliesOnMissingDrives)
{
    EXPECT_EQ (manager->getFamiliesOnMissingDrives(), std::make_pair (true, juce::StringArray()));

    // The folder is changed in the settings file while the manager is already running, so the
    // check has to notice what was stored after start-up.
    JsonFile tramor (Paths::familySettingsFile ("Tramor"));
    tramor.set ("/library_folder", "/media/unplugged-drive/Tramor library");
    ASSERT_TRUE (tramor.save());
    EXPECT_EQ (manager->getFamiliesOnMissingDrives(), std::make_pair (false, juce::StringArray ("Tramor")));
}

TEST_F (ContentFoldersTest, MoveContentFolderWithProgress)
{
    const auto source = libraryFolder ("Zorvan");
    ASSERT_NO_FATAL_FAILURE (fillLibrary (source));

    const auto destination = sandbox->root().getChildFile ("elsewhere/Zorvan library");
    ASSERT_TRUE (destination.createDirectory());
    ASSERT_NO_FATAL_FAILURE (moveAndWait (destination));

    EXPECT_EQ (events.tasks.front(), std::make_pair (0, 0.0f));
    // Full only once every file is there: a move by renaming may show that at once.
    for (size_t i = 1; i + 1 < events.tasks.size(); ++i)
    {
        EXPECT_EQ (events.tasks[i].first, 1);
        // The last progress event, just before the end event, may show 1.0; earlier ones stop at
        // 0.99. With five events, i runs from 1 to 3, and only i = 3 fails `i + 2 < 5`.
        EXPECT_LE (events.tasks[i].second, i + 2 < events.tasks.size() ? 0.99f : 1.0f);
    }
    EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");
    EXPECT_FALSE (source.exists());
    // The forty files from `fillLibrary` plus the catalog's `factory-tags.json`.
    EXPECT_EQ (MoveContentFolderJob::countFiles (destination), 41);
    EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), destination.getFullPathName());
    EXPECT_EQ (manager->getLibraryFolder ("Zorvan"), destination.getFullPathName());
}

TEST_F (ContentFoldersTest, AMoveToAnotherDriveCopiesAndACopyThatFailsHalfwayLeavesTheSourceWhole)
{
    // Another file system, as a second drive is: every file is copied, then the source goes.
    // On one too small for the library the copy fails partway, and the library stays whole
    // where it was.
    if (! test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("root", "only root may mount the second file system");

    const auto source = libraryFolder ("Zorvan");
    ASSERT_NO_FATAL_FAILURE (fillLibrary (source));
    const auto before = contentOf (source);
    const auto dated = source.getChildFile ("Folder1/f5.bank");
    // `before` holds no dates, so changing one after it was taken does no harm. The time is a
    // whole number of seconds and survives a file system that keeps nothing finer.
    ASSERT_TRUE (dated.setLastModificationTime (juce::Time (1600000000000)));

    // The order matters: the drive that fits comes first and its round moves the library back, so
    // the failing round starts from the same content.
    for (const auto* size : { "16m", "300k" })
    {
        SCOPED_TRACE (size);
        const auto fits = juce::String (size) == "16m";
        const auto drive = sandbox->root().getChildFile ("drive-" + juce::String (size));
        ASSERT_TRUE (drive.createDirectory());
        ASSERT_EQ (::mount ("tmpfs", drive.getFullPathName().toRawUTF8(), "tmpfs", 0, ("size=" + juce::String (size)).toRawUTF8()), 0);
        // Runs at every way out of the loop body, including `continue` and a failed assertion.
        // `MNT_DETACH` takes the mount away even while something still has it open.
        const juce::ScopeGuard unmount { [drive] { ::umount2 (drive.getFullPathName().toRawUTF8(), MNT_DETACH); } };
        const auto destination = drive.getChildFile ("Zorvan library");
        // Drops the errors and tasks of the previous round, so that exactly one error can be
        // expected below.
        events.clear();

        if (fits)
        {
            ASSERT_NO_FATAL_FAILURE (moveAndWait (destination));
            EXPECT_TRUE (events.errors.isEmpty()) << events.errors.joinIntoString ("\n");
            EXPECT_FALSE (source.exists());
            EXPECT_EQ (contentOf (destination), before);
            EXPECT_EQ (destination.getChildFile ("Folder1/f5.bank").getLastModificationTime().toMilliseconds(), 1600000000000)
                << "a copy keeps the dates the quick check compares";
            EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), destination.getFullPathName());

            // Back again for the second case, as a user would move it.
            ASSERT_NO_FATAL_FAILURE (moveAndWait (source));
            // Fatal on purpose: the second round compares against `before` and would mean nothing
            // if the library had come back incomplete.
            ASSERT_EQ (contentOf (source), before);
            continue;
        }

        ASSERT_NO_FATAL_FAILURE (moveAndWait (destination));
        ASSERT_EQ (events.errors.size(), 1);
        EXPECT_TRUE (events.errors[0].startsWith ("Failed to move content folder")) << events.errors[0];
        EXPECT_EQ (contentOf (source), before) << "the library is whole where it was";
        // Also holds when the destination folder itself is gone, since a missing folder lists no
        // files.
        EXPECT_TRUE (contentOf (destination).empty()) << "the copies made so far are gone again";
        EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), source.getFullPathName());
        EXPECT_EQ (manager->getLibraryFolder ("Zorvan"), source.getFullPathName());
    }
    stopManager();
}

TEST_F (ContentFoldersTest, AMoveOntoAFolderHoldingAFileOfTheSameNameChangesNothing)
{
    const auto source = libraryFolder ("Zorvan");
    // The catalog's auto-download lands in the library in the background: counted once it is there.
    ASSERT_TRUE (pumpMessagesUntil ([&source] { return source.getChildFile ("factory-tags.json").existsAsFile(); }, 20000));
    ASSERT_TRUE (source.getChildFile ("Presets/Pads/a.fxp").create() && source.getChildFile ("Presets/Pads/a.fxp").replaceWithText ("library"));
    // This file clashes with nothing. Its absence from the destination afterwards shows that the
    // clash was found before anything was moved.
    ASSERT_TRUE (source.getChildFile ("Presets/Pads/b.fxp").create());

    // The target already has the folders, and a preset of the same name with other content.
    const auto destination = sandbox->root().getChildFile ("elsewhere/Zorvan library");
    ASSERT_TRUE (destination.getChildFile ("Presets/Pads/a.fxp").create()
                 && destination.getChildFile ("Presets/Pads/a.fxp").replaceWithText ("the user's own"));
    const auto filesBefore = MoveContentFolderJob::countFiles (source);

    manager->moveContentFolder ("Zorvan", destination.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.tasks.empty() && events.tasks.back().first == 2; }, 30000));

    ASSERT_EQ (events.errors.size(), 1);
    EXPECT_EQ (events.errors[0], "Failed to move content folder: " + destination.getFullPathName() + " already holds Presets/Pads/a.fxp.");
    EXPECT_EQ (destination.getChildFile ("Presets/Pads/a.fxp").loadFileAsString(), "the user's own");
    EXPECT_FALSE (destination.getChildFile ("Presets/Pads/b.fxp").exists());
    EXPECT_EQ (source.getChildFile ("Presets/Pads/a.fxp").loadFileAsString(), "library");
    EXPECT_EQ (MoveContentFolderJob::countFiles (source), filesBefore);
    EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), source.getFullPathName());
}

TEST_F (ContentFoldersTest, SettingALibraryFolderVerifiesItsProductsAndRecordsIt)
{
    loadFileLists ({ 1001, 1002 });
    const auto folder = sandbox->home().getChildFile ("Music/Zorvan library");
    manager->setLibraryFolder ("Zorvan", folder.getFullPathName(), true);

    // Queued, or already taken up by the general pool (a check that has ended keeps its
    // queue entry until the message thread removes it).
    EXPECT_TRUE (manager->isVerifying (1001));
    EXPECT_TRUE (manager->isVerifying (1002));
    // No messages are delivered between the call and this check, so the path must be recorded by
    // `setLibraryFolder` itself, not by the verification that follows.
    EXPECT_EQ (JsonFile (Paths::registryFile()).get ("/Software/Solvi/Zorvan/ContentPath", juce::String()), folder.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager->getQueueSize() == 0; }, 20000));
    EXPECT_TRUE (manager->isDeepVerified ("Zorvan"));
}

TEST_F (ContentFoldersTest, UserFolderMoveMergesIntoTheNewFolder)
{
    const auto oldRoot = Paths::defaultUserContentFolder();
    const auto oldFolder = oldRoot.getChildFile ("zorvan");
    ASSERT_TRUE (oldFolder.isDirectory()) << "registration created it";
    ASSERT_TRUE (oldFolder.getChildFile ("Presets/mine.zpreset").create());

    const auto newRoot = sandbox->root().getChildFile ("User Stuff");
    manager->setUserFolder (newRoot.getFullPathName(), true);

    // Checked without running the message loop: the merge has to be finished when `setUserFolder`
    // returns.
    EXPECT_TRUE (newRoot.getChildFile ("zorvan/Presets/mine.zpreset").existsAsFile());
    EXPECT_FALSE (oldFolder.exists());
    // The setting stores the family's own subfolder, while `getUserFolder` returns the root above
    // it.
    EXPECT_EQ (JsonFile (Paths::familySettingsFile ("Zorvan")).get ("/user_folder", juce::String()),
               newRoot.getChildFile ("zorvan").getFullPathName());
    EXPECT_EQ (manager->getUserFolder(), newRoot);
}

TEST_F (ContentFoldersTest, AMoveOrMergeOntoAnotherSpellingOfTheSameFolderKeepsEveryFile)
{
    const auto library = libraryFolder ("Zorvan");
    const auto sample = library.getChildFile ("Samples/kick.bank");
    ASSERT_TRUE (sample.create() && sample.replaceWithText ("kick"));
    ASSERT_TRUE (library.getChildFile ("top.txt").replaceWithText ("top"));

    // A link to the library: another text, the same place.
    const auto alias = sandbox->root().getChildFile ("library alias");
    ASSERT_TRUE (library.createSymbolicLink (alias, true));

    // Comparing the two paths as text would call them different places. Copying and then deleting
    // the source would then remove the only copy, so the move has to end in an error with the
    // files untouched.
    manager->moveContentFolder ("Zorvan", alias.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! events.tasks.empty() && events.tasks.back().first == 2; }, 30000));
    EXPECT_EQ (events.errors, juce::StringArray ("Failed to move content folder"));
    EXPECT_EQ (sample.loadFileAsString(), "kick");
    EXPECT_EQ (library.getChildFile ("top.txt").loadFileAsString(), "top");
    EXPECT_EQ (manager->getStoredLibraryFolder ("Zorvan"), library.getFullPathName());

    // The user folder moved onto a link to itself: every file is already where it belongs.
    const auto userRoot = manager->getUserFolder();
    const auto preset = userRoot.getChildFile ("zorvan/Presets/mine.zpreset");
    ASSERT_TRUE (preset.create() && preset.replaceWithText ("mine"));
    const auto userAlias = sandbox->root().getChildFile ("user alias");
    ASSERT_TRUE (userRoot.createSymbolicLink (userAlias, true));

    // A merge drops a source file that is identical to the one in the target. Through the link
    // each file would be compared with itself, found identical and deleted, unless both folders
    // are recognised as one.
    manager->setUserFolder (userAlias.getFullPathName(), true);
    EXPECT_EQ (preset.loadFileAsString(), "mine");
}
} // namespace
