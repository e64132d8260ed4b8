// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/CleanupZorvanContentJob.h"
#include "products/ProductFixture.h"
#include "products/ZorvanFactoryContent.h"

#include <set>
#include <tuple>

namespace
{
using namespace Solvi;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

using Snapshot = std::map<juce::String, juce::String>;

// Creates missing parent folders, then the file, with a chosen modification time for tests that
// compare ages. The function has to return void because ASSERT_TRUE returns without a value. A
// failed step ends only this helper: the test is marked as failed but runs on.
void write (const juce::File& file, const juce::String& text, juce::Time time = juce::Time::getCurrentTime())
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The fixed line ending keeps the bytes the same on every platform, so contents can be
    // compared exactly.
    ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    // Must come last, since writing the text sets the modification time to the present again.
    ASSERT_TRUE (file.setLastModificationTime (time));
}

/** Every file below the folder, by relative path, with its content. */
Snapshot snapshot (const juce::File& folder)
{
    // A sorted map makes two snapshots comparable with ==, whatever order the directory is read
    // in.
    Snapshot files;
    // Hidden files are included, but folders are not. An empty folder left behind or removed does
    // not show in a snapshot, so tests that care about one check it separately.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files[entry.getFile().getRelativePathFrom (folder)] = entry.getFile().loadFileAsString();
    return files;
}

/** A signed-in manager whose product set comes from a small owned-products document of
    the test's own, so that the products the migrations are bound to exist. */
class ContentMigrationTest : public test::ProductTest
{
protected:
    struct Owned
    {
        int id;
        const char* family;
        const char* version;
    };

    // Builds the document, resets the manager and has it process the reply. Calling it again with
    // another version plays a later reply over the same files on disk, which is how the tests step
    // across a version limit. The rename list is empty unless a test passes one.
    void loadOwned (std::initializer_list<Owned> owned, const nlohmann::json& renameList = nlohmann::json::array())
    {
        // nlohmann::json turns a braced list into an object when each element is a pair that
        // starts with a string, and into an array otherwise. So "families" becomes an array of two
        // names, while "familyNames" becomes an object.
        nlohmann::json document = {
            { "families", { "zorvan", "tramor" } },
            { "familyNames", { { "zorvan", "Zorvan" }, { "tramor", "Tramor" } } },
            { "categories", { { "zorvan", { "main" } }, { "tramor", { "main" } } } },
            { "data", { { "zorvan", { { "main", nlohmann::json::array() } } }, { "tramor", { { "main", nlohmann::json::array() } } } } },
            { "rename-list", renameList },
        };

        for (const auto& product : owned)
        {
            // The data section is keyed in lower case while the record keeps the spelling it was
            // given: "ZORVAN" is filed under "zorvan" but still says "ZORVAN" in FAMILY.
            const auto key = juce::String (product.family).toLowerCase().toStdString();
            document["data"][key]["main"].push_back ({ { "PRODUCT_ID", std::to_string (product.id) },
                                                       { "FAMILY", product.family },
                                                       { "CATEGORY", "main" },
                                                       { "DISPLAY_NAME", "P" + std::to_string (product.id) },
                                                       { "LAST_MODIFICATION", "2024-01-01" },
                                                       { "VERSION", product.version } });
        }

        manager->reset();
        manager->processOwnedProducts (document.dump());
    }

    // The legacy content shares its folder with the family's settings file, so a snapshot of this
    // folder covers the settings file too.
    static juce::File legacyFolder (const char* family) { return Paths::familySettingsFile (family).getParentDirectory(); }

    // Reads the location from the settings file at each call, so the result follows what is stored
    // there at that moment.
    juce::File userFolder (const char* family) const
    {
        return juce::File (JsonFile (Paths::familySettingsFile (family)).get ("/user_folder", juce::String()));
    }

    // Counts error entries that contain the text, starting at an index taken earlier with
    // logSize(), so messages from the set-up are left out. An index at or past the end gives 0.
    static int errorLines (size_t fromIndex, const juce::String& text)
    {
        const auto entries = Logging::getInstance()->getEntries();
        int n = 0;
        // && binds tighter than ?:, so both conditions must hold for an entry to add 1.
        for (auto i = fromIndex; i < entries.size(); ++i)
            n += entries[i].level == logError && entries[i].text.contains (text) ? 1 : 0;
        return n;
    }
};

TEST_F (ContentMigrationTest, FxAndTranceGatePresetsMoveIntoEffectFoldersOnlyOnce)
{
    // The cases cover the ways a target is found. A leading code picks the folder and is dropped:
    // "ACH Wide Space.v2.insert" goes to analog_chorus, and its name ends at the first dot.
    // Without a code the extension names the folder, as in "Hall.analog_phaser a". A .ztp file
    // goes to trancegate. The word Default becomes 0Default. An unknown code such as QQ leaves the
    // file in place.
    const auto library = libraryFolder ("Zorvan").getChildFile ("FX Presets");
    const auto user = userFolder ("zorvan").getChildFile ("User presets");
    ASSERT_TRUE (juce::File::isAbsolutePath (user.getFullPathName()));

    // Where each file is expected afterwards; an empty target means it stays.
    const std::pair<juce::File, juce::String> cases[] = {
        { library.getChildFile ("CH Lush.zfx"), "chorus/Lush.zvfxp" },
        { library.getChildFile ("ACH Wide Space.v2.insert"), "analog_chorus/Wide Space.zvfxp" },
        { library.getChildFile ("QQ Unknown.zfx"), "" },
        { library.getChildFile ("Hall.analog_phaser a"), "analog_phaser a/Hall.zvfxp" },
        { library.getChildFile ("Gate Default.ztp"), "trancegate/Gate 0Default.zvfxp" },
        { library.getChildFile ("notes.txt"), "" },
        { user.getChildFile ("Default.reverb"), "FX Presets/reverb/0Default.zvfxp" },
        { user.getChildFile ("CH Lush.zfx"), "FX Presets/chorus/Lush.zvfxp" },
        { user.getChildFile ("Pump.ztp"), "FX Presets/trancegate/Pump.zvfxp" },
        { user.getChildFile ("Taken.delay"), "" },
    };
    // Each file holds its own old name as content, so after the move the content proves which
    // source arrived at a target.
    for (const auto& [file, target] : cases)
        write (file, file.getFileName());

    // A user preset is never replaced by a renamed one.
    write (user.getChildFile ("FX Presets/delay/Taken.zvfxp"), "mine");

    const auto both = [&library, &user] { return std::make_pair (snapshot (library), snapshot (user)); };
    const auto before = both();
    // Each of the two replies misses one condition: the first has the right family but a version
    // just below the limit, the second a sufficient version but the wrong family.
    loadOwned ({ { 251439, "ZORVAN", "5.2.9" } });
    loadOwned ({ { 251439, "TRAMOR", "5.3.0" } });
    EXPECT_EQ (both(), before) << "only Zorvan 5.3.0 or later renames";
    // A run that does not qualify must leave the marker unset, or the later update to 5.3.0 would
    // be skipped.
    EXPECT_FALSE (settings.get ("/rename/zorvan", false));

    const auto mark = logSize();
    loadOwned ({ { 251439, "ZORVAN", "5.3.0" } });

    for (const auto& [file, target] : cases)
    {
        // Targets are relative to the folder of the source file. That is why library presets land
        // directly in an effect folder while user presets gain an extra "FX Presets" level.
        const auto folder = file.getParentDirectory();
        if (target.isEmpty())
        {
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        }
        else
        {
            EXPECT_FALSE (file.exists()) << file.getFullPathName();
            EXPECT_EQ (folder.getChildFile (target).loadFileAsString(), file.getFileName()) << target;
        }
    }
    EXPECT_EQ (user.getChildFile ("FX Presets/delay/Taken.zvfxp").loadFileAsString(), "mine");
    // Only Taken.delay meets an occupied target, so exactly one error is expected.
    EXPECT_EQ (errorLines (mark, "Destination already exists"), 1);
    // A file called CH Lush.zfx lies in the library and in the user folder, and each move logs its
    // own line.
    EXPECT_GE (countLogLines (mark, "CH Lush.zfx >> "), 2);
    EXPECT_TRUE (settings.get ("/rename/zorvan", false));
    EXPECT_TRUE (settings.get ("/rename_tg/zorvan", false));

    // The markers hold after a reinstall and at every later reply.
    write (library.getChildFile ("CH Again.zfx"), "again");
    // One new .zfx file and one new .ztp file, both of which would have moved in the first run,
    // show that neither kind is picked up again.
    write (user.getChildFile ("Again.ztp"), "again");
    const auto after = both();
    // Both ways into the migration are tried: the direct call for the product, then another
    // owned-products reply.
    manager->migrateInstalledContent (251439);
    loadOwned ({ { 251439, "ZORVAN", "5.3.0" } });
    EXPECT_EQ (both(), after);
}

TEST_F (ContentMigrationTest, UserContentMovesToTheUserFolderWithoutOverwritingWhatHasContent)
{
    const auto old = legacyFolder ("zorvan");
    // Built from the manager's user folder and the family key, not read from the settings file as
    // userFolder() does.
    const auto current = manager->getUserFolder().getChildFile ("zorvan");

    write (old.getChildFile ("bookmarks.csv"), "bookmarks");
    write (old.getChildFile ("User presets/Lead.fxp"), "lead");
    write (old.getChildFile ("User samples/kick.wav"), "kick");
    write (old.getChildFile ("Backup/user_tags.csv"), "tags");
    write (old.getChildFile ("notes.txt"), "notes");
    // Both versions of likes.csv hold text, so neither may be lost. "old likes" and "new likes"
    // are 9 characters each, which is the size the error message is checked for below.
    write (old.getChildFile ("likes.csv"), "old likes");
    write (current.getChildFile ("likes.csv"), "new likes");
    // The counterpart to likes.csv: the destination exists but is empty, so it counts as free and
    // the old file replaces it.
    write (old.getChildFile ("preferences.json"), "{}");
    write (current.getChildFile ("preferences.json"), "");

    const auto before = snapshot (old);
    loadOwned ({ { 230447, "ZORVAN", "4.4.9" } });
    EXPECT_EQ (snapshot (old), before) << "only Zorvan 4.5.0 or later moves user content";

    auto mark = logSize();
    loadOwned ({ { 230447, "ZORVAN", "4.5.0" } });
    EXPECT_EQ (countLogLines (mark, "Installing Zorvan 4.5.0 or later, moving user content to new folder"), 1);

    // before.at() throws if a path was not in the old folder at the start, so a mistyped name
    // cannot pass unnoticed.
    for (const auto* moved : { "bookmarks.csv", "User presets/Lead.fxp", "User samples/kick.wav", "Backup/user_tags.csv", "preferences.json" })
    {
        EXPECT_FALSE (old.getChildFile (moved).exists()) << moved;
        EXPECT_EQ (current.getChildFile (moved).loadFileAsString(), before.at (moved)) << moved;
    }

    // Only known user content moves. An unrelated file stays behind, as does the settings file,
    // which must remain where familySettingsFile() looks for it.
    EXPECT_TRUE (old.getChildFile ("notes.txt").existsAsFile());
    EXPECT_TRUE (Paths::familySettingsFile ("zorvan").existsAsFile()) << "the settings file is no user data";
    EXPECT_EQ (old.getChildFile ("likes.csv").loadFileAsString(), "old likes");
    EXPECT_EQ (current.getChildFile ("likes.csv").loadFileAsString(), "new likes");
    EXPECT_EQ (errorLines (mark, "Destination already exists with size 9 and date "), 1);
    EXPECT_EQ (countLogLines (mark, "Destination already exists but is 0 bytes, replacing"), 1);

    // A second run finds nothing new to move.
    const auto oldAfter = snapshot (old);
    const auto currentAfter = snapshot (current);
    loadOwned ({ { 230447, "ZORVAN", "4.5.0" } });
    EXPECT_EQ (snapshot (old), oldAfter);
    EXPECT_EQ (snapshot (current), currentAfter);
}

TEST_F (ContentMigrationTest, MergeCopiesOnlyNewerFilesFromAccountFoldersOnce)
{
    const auto now = juce::Time::getCurrentTime();
    // A whole hour apart, so that coarse file system timestamps cannot blur which file is newer.
    const auto hourAgo = now - juce::RelativeTime::hours (1);
    // An account folder is recognised by its 32-character name. The 31-character folder further
    // down checks that a near miss is ignored.
    const auto account = juce::String::repeatedString ("f", 32);
    // Account folders are looked for in two places, the legacy folder and the user folder, and
    // each one merges into the folder that contains it.
    const auto old = legacyFolder ("tramor");
    const auto user = userFolder ("tramor");

    // Three situations follow: New has no counterpart and is copied, Newer replaces a file that is
    // an hour older, and Older must not replace a more recent one.
    write (old.getChildFile (account + "/User presets/New.fxp"), "new");
    write (old.getChildFile (account + "/User presets/Newer.fxp"), "newer", now);
    write (old.getChildFile ("User presets/Newer.fxp"), "stale", hourAgo);
    write (old.getChildFile (account + "/User presets/Older.fxp"), "older", hourAgo);
    write (old.getChildFile ("User presets/Older.fxp"), "kept", now);
    write (user.getChildFile (account + "/likes.csv"), "likes");
    write (user.getChildFile (juce::String::repeatedString ("f", 31) + "/history.csv"), "not an account folder");

    loadOwned ({ { 227757, "TRAMOR", "2.0.4" } });
    EXPECT_FALSE (old.getChildFile ("User presets/New.fxp").exists()) << "only Tramor 2.0.5 or later merges";

    loadOwned ({ { 227757, "TRAMOR", "2.0.5" } });
    EXPECT_EQ (old.getChildFile ("User presets/New.fxp").loadFileAsString(), "new");
    EXPECT_EQ (old.getChildFile ("User presets/Newer.fxp").loadFileAsString(), "newer");
    EXPECT_EQ (old.getChildFile ("User presets/Older.fxp").loadFileAsString(), "kept");
    EXPECT_EQ (user.getChildFile ("likes.csv").loadFileAsString(), "likes");
    EXPECT_FALSE (user.getChildFile ("history.csv").exists());
    EXPECT_TRUE (old.getChildFile (account + "/User presets/New.fxp").existsAsFile()) << "sources stay";
    EXPECT_TRUE (settings.get ("/merge/tramor", false));
    // The marker is kept per family, so a merge for Tramor must not mark Zorvan as done.
    EXPECT_FALSE (settings.get ("/merge/zorvan", false));

    // The marker stops a second merge.
    write (old.getChildFile (account + "/User presets/Later.fxp"), "later");
    loadOwned ({ { 227757, "TRAMOR", "2.0.5" } });
    EXPECT_FALSE (old.getChildFile ("User presets/Later.fxp").exists());
}

TEST_F (ContentMigrationTest, RenameListMovesFilesAndFoldersAndRewritesPresetReferences)
{
    // Preset names carry category codes, as in a real library, so that the clean-up job
    // that each reply starts leaves them alone.
    const auto presets = libraryFolder ("Zorvan").getChildFile ("Presets");
    const auto user = userFolder ("zorvan");

    // Warm can move freely, while Deep already has a file at its new place. The same two
    // situations are set up for single files with LD Single and LD Gone.
    write (presets.getChildFile ("Old Pads/PD Warm.fxp"), "warm");
    write (presets.getChildFile ("Old Pads/Sub/PD Deep.fxp"), "old deep");
    write (presets.getChildFile ("Old Pads/.DS_Store"), "");
    write (presets.getChildFile ("New Pads/Sub/PD Deep.fxp"), "new deep");
    write (presets.getChildFile ("LD Single.fxp"), "single");
    write (presets.getChildFile ("LD Gone.fxp"), "replaced");
    write (presets.getChildFile ("Leads/LD Gone.fxp"), "current");

    // The lists refer to a preset by its quoted path below Presets, without the extension,
    // followed by further columns that must survive a rewrite.
    write (user.getChildFile ("likes.csv"), "\"Old Pads/PD Warm\",5\n\"Other\",1\n");
    write (user.getChildFile ("history.csv"), "\"LD Single\",2024\n\"Old Pads/Sub/PD Deep\",2023\n");
    write (user.getChildFile ("bookmarks.csv"), "\"Other\"\n");

    // No product is owned here, so the rename list is carried out independently of products and
    // versions. A trailing slash marks a folder entry. The last two entries, a missing source and
    // a line without a separator, must do no harm.
    loadOwned ({}, { "$zorvan$/Presets/Old Pads/ > $zorvan$/Presets/New Pads/",
                     "$zorvan$/Presets/LD Single.fxp > $zorvan$/Presets/Leads/LD Single.fxp",
                     "$zorvan$/Presets/LD Gone.fxp > $zorvan$/Presets/Leads/LD Gone.fxp",
                     "$zorvan$/Presets/Missing.fxp > $zorvan$/Presets/Leads/Missing.fxp",
                     "an entry without the separator" });

    EXPECT_EQ (presets.getChildFile ("New Pads/PD Warm.fxp").loadFileAsString(), "warm");
    EXPECT_EQ (presets.getChildFile ("New Pads/Sub/PD Deep.fxp").loadFileAsString(), "new deep");
    EXPECT_FALSE (presets.getChildFile ("Old Pads/Sub/PD Deep.fxp").exists()) << "an old file whose new place is taken is deleted";
    EXPECT_FALSE (presets.getChildFile ("Old Pads/.DS_Store").exists());
    EXPECT_EQ (presets.getChildFile ("Leads/LD Single.fxp").loadFileAsString(), "single");
    EXPECT_FALSE (presets.getChildFile ("LD Single.fxp").exists());
    EXPECT_EQ (presets.getChildFile ("Leads/LD Gone.fxp").loadFileAsString(), "current");
    EXPECT_FALSE (presets.getChildFile ("LD Gone.fxp").exists());
    EXPECT_FALSE (presets.getChildFile ("Leads/Missing.fxp").exists());

    EXPECT_EQ (user.getChildFile ("likes.csv").loadFileAsString(), "\"New Pads/PD Warm\",5\n\"Other\",1\n");
    // Only files that really moved have their references rewritten. LD Single did, but Deep was
    // deleted because its new place was taken, so its old reference stays as it was.
    EXPECT_EQ (user.getChildFile ("history.csv").loadFileAsString(), "\"Leads/LD Single\",2024\n\"Old Pads/Sub/PD Deep\",2023\n");
    EXPECT_EQ (user.getChildFile ("bookmarks.csv").loadFileAsString(), "\"Other\"\n");
}

TEST_F (ContentMigrationTest, RenameEntriesThatLeaveTheirFolderChangeNothing)
{
    const auto library = libraryFolder ("Zorvan");
    write (library.getChildFile ("Presets/Stay.fxp"), "stay");
    const auto outside = sandbox->root().getChildFile ("outside.fxp");
    write (outside, "outside");
    // Refers to Stay, so a reference rewritten for a refused move would show up in the comparison.
    write (userFolder ("zorvan").getChildFile ("likes.csv"), "\"Stay\"\n");

    // Each entry breaks out in its own way: parent steps in the source, in the target or after a
    // valid prefix, absolute paths on either side, an unknown family, a whole family folder moved
    // into another, and a folder target above the library.
    const char* const entries[] = {
        "$zorvan$/../../outside.fxp > $zorvan$/Presets/Taken.fxp",
        "$zorvan$/Presets/Stay.fxp > $zorvan$/../../stolen.fxp",
        "$zorvan$/Presets/Stay.fxp > $zorvan$/Presets/../../../stolen.fxp",
        "/tmp/outside.fxp > $zorvan$/Presets/Taken.fxp",
        "$zorvan$/Presets/Stay.fxp > /tmp/stolen.fxp",
        "$unknown$/Stay.fxp > $zorvan$/Presets/Taken.fxp",
        "$zorvan$/ > $tramor$/Zorvan/",
        "$zorvan$/Presets/ > $zorvan$/../../Presets/",
    };

    // Covers the whole sandbox, not just the library, so a file written anywhere below the root is
    // noticed.
    const auto before = snapshot (sandbox->root());
    const auto mark = logSize();
    nlohmann::json list = nlohmann::json::array();
    for (const auto* entry : entries)
        list.push_back (entry);
    loadOwned ({}, list);

    // Exactly one refusal per entry. The cast avoids comparing a signed with an unsigned number.
    EXPECT_EQ (errorLines (mark, "Rename refused: "), (int) std::size (entries));
    EXPECT_EQ (snapshot (sandbox->root()), before);
    EXPECT_EQ (library.getChildFile ("Presets/Stay.fxp").loadFileAsString(), "stay");
    EXPECT_EQ (outside.loadFileAsString(), "outside");
    EXPECT_EQ (userFolder ("zorvan").getChildFile ("likes.csv").loadFileAsString(), "\"Stay\"\n");
    // This path lies outside the sandbox, where the snapshot cannot see it.
    EXPECT_FALSE (juce::File ("/tmp/stolen.fxp").exists());
}

TEST_F (ContentMigrationTest, LegacyUserDataMovesIntoAMissingUserFolderAtStart)
{
    // The move happens while the manager starts, so it has to be stopped before the folders are
    // arranged and started again afterwards.
    stopManager();
    const auto old = legacyFolder ("zorvan");
    const auto user = userFolder ("zorvan");
    // The missing folder is the condition for the move. Its path is read beforehand, and Tramor's
    // folder is left in place as the opposite case.
    ASSERT_TRUE (user.deleteRecursively());

    write (old.getChildFile ("bookmarks.csv"), "bookmarks");
    write (old.getChildFile ("User presets/Sub/A.fxp"), "a");
    write (old.getChildFile ("notes.txt"), "notes");

    // Tramor's user folder exists: nothing of its legacy folder moves.
    write (legacyFolder ("tramor").getChildFile ("likes.csv"), "likes");

    startManager();

    EXPECT_EQ (user.getChildFile ("bookmarks.csv").loadFileAsString(), "bookmarks");
    EXPECT_EQ (user.getChildFile ("User presets/Sub/A.fxp").loadFileAsString(), "a");
    EXPECT_FALSE (old.getChildFile ("bookmarks.csv").exists());
    // The preset folder moves as a whole, with its subfolder, and leaves no empty shell behind.
    EXPECT_FALSE (old.getChildFile ("User presets").exists());
    EXPECT_TRUE (old.getChildFile ("notes.txt").existsAsFile());
    EXPECT_FALSE (user.getChildFile ("notes.txt").exists());
    EXPECT_TRUE (legacyFolder ("tramor").getChildFile ("likes.csv").existsAsFile());
}

TEST_F (ContentMigrationTest, AnInstallerRunMigratesItsProduct)
{
    const auto user = userFolder ("zorvan").getChildFile ("User presets");
    write (user.getChildFile ("Default.reverb"), "reverb");

    loadFileLists ({ 1000 });
    // The version is set on the product itself, without a new owned-products reply, so that the
    // installer run is what triggers the migration.
    manager->getProduct (1000).version = "5.3.0";
    downloadAndWait (1000, { 1000 });
    // The finished event has to arrive before the files are checked, and waitIdle then lets the
    // product settle.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return events.has ("install:finished"); }, 30000));
    waitIdle (1000);

    EXPECT_EQ (user.getChildFile ("FX Presets/reverb/0Default.zvfxp").loadFileAsString(), "reverb");
    EXPECT_TRUE (settings.get ("/rename/zorvan", false));
}

//==============================================================================
TEST (CleanupZorvanContent, PresetNamesFollowTheCurrentCategoryCodes)
{
    // A code at the start is put in capitals and replaced if outdated, as FL by WW. After XP, the
    // next word goes into square brackets behind the code that follows it: "XP Neon FL Air (120
    // BPM)" gives "WW [Neon] Air 120 BPM". Without a second code, as in "XP Single", nothing
    // changes. Round brackets go only around a tempo with BPM in capitals, so "(a)" and "(120
    // bpm)" stay.
    const std::pair<const char*, const char*> cases[] = {
        { "ba Deep", "BA Deep" },
        { "LD Hero", "LD Hero" },
        { "XP Neon BA Deep Sub", "BA [Neon] Deep Sub" },
        { "xp Neon ld Hero", "LD [Neon] Hero" },
        { "XP Neon FL Air (120 BPM)", "WW [Neon] Air 120 BPM" },
        { "XP Single", "XP Single" },
        { "SYN Glass Keys", "SY Glass Keys" },
        { "DRM Big Kit", "DR Big Kit" },
        { "FL Airy", "WW Airy" },
        { "DS Dust", "DL Dust" },
        { "bs Low", "BA Low" },
        { "BT Steps", "AR Steps" },
        { "CB Tines", "BL Tines" },
        { "DK Kit", "DR Kit" },
        { "kb Ivory", "SY Ivory" },
        { "VC Choir", "VO Choir" },
        { "WB Wobble", "BA Wobble" },
        { "AR Pulse (120 BPM)", "AR Pulse 120 BPM" },
        { "SQ Run (a) (128 BPM)", "SQ Run (a) 128 BPM" },
        { "AR Pulse (120 bpm)", "AR Pulse (120 bpm)" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (CleanupZorvanContentJob::currentPresetName (name), expected) << name;
}

TEST (CleanupZorvanContent, FactoryListHasSixSingleLayerPresetsAndNoDuplicates)
{
    std::set<juce::String> seen;
    int singleLayer = 0;
    for (const auto* entry : zorvanFactoryPresets)
    {
        const juce::String text (entry);
        // Each entry is a folder and a name with a slash between them. The clean-up test below
        // splits entries at the first slash and relies on this.
        EXPECT_TRUE (text.containsChar ('/') && ! text.startsWithChar ('/') && ! text.endsWithChar ('/')) << text;
        // The trailing star is a flag for single-layer presets, not part of the name. It is
        // removed first, so the same preset listed with and without it counts as a duplicate.
        EXPECT_TRUE (seen.insert (text.trimCharactersAtEnd ("*")).second) << text;
        singleLayer += text.endsWithChar ('*') ? 1 : 0;
    }
    EXPECT_EQ (singleLayer, 6);

    for (const auto* skin : retiredZorvanSkins)
        EXPECT_TRUE (juce::String (skin).endsWith (" [real].zip")) << skin;
}

TEST (CleanupZorvanContent, TidiesTheLibraryOnceAndLeavesWhatIsNotItsOwn)
{
    test::Sandbox sandbox;
    const auto library = sandbox.root().getChildFile ("Zorvan library");
    const auto presets = library.getChildFile ("Presets");

    // One entry of each kind is taken from the real list, the first that matches, so the test does
    // not depend on particular preset names.
    juce::String singleLayer, plain;
    for (const auto* entry : zorvanFactoryPresets)
    {
        const juce::String text (entry);
        if (text.startsWith ("Basses/") && text.endsWithChar ('*') && singleLayer.isEmpty())
            singleLayer = text.dropLastCharacters (1);
        if (text.startsWith ("Arpeggios/") && text.contains ("BPM)") && plain.isEmpty())
            plain = text;
    }
    // Without this check an empty name would produce meaningless paths further down.
    ASSERT_TRUE (singleLayer.isNotEmpty() && plain.isNotEmpty());

    write (presets.getChildFile (singleLayer + ".fxp"), "single layer");
    write (presets.getChildFile (plain + ".fxp"), "plain");
    write (presets.getChildFile ("Basses/BA My Own.fxp"), "mine");
    write (presets.getChildFile ("Retro Vol.1/fl Airy.fxp"), "airy");
    write (presets.getChildFile ("Retro Vol.1/XP Neon BA Deep Sub.fxp"), "deep");
    write (presets.getChildFile ("Retro Vol.1/.hidden.fxp"), "hidden");
    write (presets.getChildFile ("Retro Vol.1/kb Notes.txt"), "notes");
    write (presets.getChildFile ("Retro VOL.2/SYN Glass.fxp"), "glass");
    write (presets.getChildFile (".cache Vol.3/kb x.fxp"), "hidden folder");
    write (library.getChildFile ("Skins/Carbon Fiber [real].zip"), "retired");
    write (library.getChildFile ("Skins/Mine [real].zip"), "mine");

    // The job is given the Presets folder with a trailing slash, yet it also tidies the Skins
    // folder beside it. Calling runJob() directly does the work on this thread, so the result can
    // be checked at once.
    CleanupZorvanContentJob job (presets.getFullPathName() + "/");
    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);

    const auto bpmName = CleanupZorvanContentJob::currentPresetName (plain.fromFirstOccurrenceOf ("/", false, false));
    // Listed presets go to Factory Presets, the single-layer one with " SL" added. "Retro Vol.1"
    // becomes "Retro" and "Retro VOL.2" becomes "Retro 2". The hidden file and the text file
    // travel with their folder but keep their names. The hidden folder, the unlisted preset and
    // the unlisted skin stay untouched.
    const Snapshot expected {
        { "Presets/Factory Presets/" + singleLayer.fromFirstOccurrenceOf ("/", false, false) + " SL.fxp", "single layer" },
        { "Presets/Factory Presets/" + bpmName + ".fxp", "plain" },
        { "Presets/Basses/BA My Own.fxp", "mine" },
        { "Presets/Retro/WW Airy.fxp", "airy" },
        { "Presets/Retro/BA [Neon] Deep Sub.fxp", "deep" },
        { "Presets/Retro/.hidden.fxp", "hidden" },
        { "Presets/Retro/kb Notes.txt", "notes" },
        { "Presets/Retro 2/SY Glass.fxp", "glass" },
        { "Presets/.cache Vol.3/kb x.fxp", "hidden folder" },
        { "Skins/Mine [real].zip", "mine" },
    };
    EXPECT_EQ (snapshot (library), expected);
    // The expected name comes from the function the job is meant to follow, so this confirms
    // separately that the tempo brackets are really gone.
    EXPECT_FALSE (bpmName.contains ("(")) << bpmName;
    // Needs its own check because a snapshot does not list empty folders.
    EXPECT_FALSE (presets.getChildFile ("Arpeggios").exists()) << "an emptied category folder goes";

    // A second run over the tidied library must change nothing, so names that are already current
    // have to map to themselves.
    CleanupZorvanContentJob again (presets.getFullPathName() + "/");
    again.runJob();
    EXPECT_EQ (snapshot (library), expected);

    // A library that does not exist (a drive that is not there) is not created.
    const auto missing = sandbox.root().getChildFile ("unplugged/Zorvan library");
    CleanupZorvanContentJob elsewhere (missing.getFullPathName() + "/Presets/");
    elsewhere.runJob();
    EXPECT_FALSE (missing.exists());
}
} // namespace
