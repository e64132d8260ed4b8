// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ContentMigrations.h"

#include "common/PackedVersion.h"
#include "diagnostics/Logging.h"
#include "platform/CheckedCopy.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "products/ContentFolders.h"
#include "products/ProductSet.h"
#include "settings/JsonFile.h"
#include "settings/UserContentMigration.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

using Solvi::log;

namespace
{
// The catalog ids whose products carry the migrations; each migration still checks the
// product's family and version before it does anything.
constexpr int zorvanUserContentId = 230447;
// Only mergeUserContent is given this id; the move and the renames accept the Zorvan family alone.
constexpr int tramorUserContentId = 227757;
constexpr int zorvanEffectPresetsId = 251439;

// Compared case-sensitively. migrateLegacyUserFolders looks for these names directly in the legacy
// folder, moveUserContent at any depth below it.
const juce::StringArray userDataFileNames { "bookmarks.csv", "favorites.csv", "likes.csv", "preferences.json", "user_tags.csv" };
// migrateLegacyUserFolders moves such a folder in one piece; moveUserContent goes file by file and
// tests the name of the folder that directly holds the file.
const juce::StringArray userDataFolderNames { "User presets", "User samples" };

/** Older FX presets began with the code of their effect, blank included. */
const std::map<juce::String, juce::String> fxCodes {
    { "CH ", "chorus" },          { "FL ", "flanger" },           { "PH ", "phaser" },
    { "EN ", "ensemble" },        { "DG ", "degrader" },          { "DS ", "distortion" },
    { "AP ", "analog_phaser_a" }, { "ST ", "stereo_widener" },    { "RM ", "ringmod" },
    { "GA ", "gate" },            { "CO ", "compressor" },        { "TB ", "talkbox" },
    { "LM ", "limiter" },         { "OD ", "overdrive" },         { "NS ", "noise" },
    { "RZ ", "razor" },           { "MA ", "magnetic" },          { "WM ", "wide_mono" },
    { "FZ ", "fuzzer" },          { "TU ", "tube" },              { "WW ", "wah_wah" },
    { "RT ", "rotary" },          { "ACH ", "analog_chorus" },    { "AE1 ", "analog_ensemble_a" },
    { "AE2 ", "analog_ensemble_b" }, { "AFL ", "analog_flanger" }, { "AP2 ", "analog_phaser_b" },
    { "ACO ", "analog_compressor" }, { "TOL ", "gain" },          { "PUN ", "puncher" },
    { "ANA ", "analyzer" },
};

/** Later FX presets named their effect by their extension; the text after the dot is
    the effect's folder. */
const char* const fxExtensions[] = {
    ".chorus", ".flanger", ".phaser", ".ensemble", ".degrader", ".distortion", ".analog_phaser a", ".stereo_widener",
    ".ring_mod", ".gate", ".compressor", ".talkbox", ".limiter", ".overdrive", ".noise", ".razor", ".magnetic",
    ".wide_mono", ".fuzzer", ".tube", ".wah_wah", ".rotary", ".analog_chorus", ".analog_ensemble_a",
    ".analog_ensemble_b", ".analog_flanger", ".analog_phaser_b", ".analog_compressor", ".gain", ".puncher",
    ".analyzer", ".eq", ".trancegate", ".filter", ".delay", ".reverb", ".impulse", ".glitch", ".otter", ".boost",
    ".follower", ".ducker", ".vinylizer", ".bucket_delay", ".vowel_filter", ".particle", ".hex_eq", ".shape",
};
// A missing comma would silently fuse two neighbouring literals into one entry; the fixed count
// turns that into a build error. A deliberate change to the list has to change the number too.
static_assert (std::size (fxExtensions) == 48);

/** Where older plug-in versions kept a family's user data (beside its settings file). */
juce::File legacyFolder (const juce::String& family)
{
    return Solvi::Paths::familySettingsFile (family).getParentDirectory();
}

/** A folder named in the family settings file; none unless it is an absolute path. */
juce::File familyFolder (const juce::String& family, const char* key)
{
    // A missing key reads as the empty string, which is not an absolute path, so callers get
    // File() and have to test for it before they build child paths.
    const auto path = Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get (key, juce::String());
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// An id absent from the product set, another family or a lower version each give false. The bound
// is inclusive: with a minimum of 4.5.0, version 4.5.0 itself passes.
bool isProduct (const ProductSet& products, int id, const char* family, const char* minimumVersion)
{
    const auto* product = products.find (id);
    return product != nullptr && product->family.equalsIgnoreCase (family)
           && Solvi::compareVersions (product->version, minimumVersion) >= 0;
}

/** Moves a preset unless its new place is taken: a user's preset is never replaced. */
void movePreset (const juce::File& file, const juce::File& effectFolder, const juce::String& newName)
{
    const auto target = effectFolder.getChildFile (newName);
    log (file.getFullPathName() + " >> " + target.getFullPathName(), Solvi::logInfo);
    // The result is not looked at: if the folder cannot be made, the move below fails and is
    // logged, and the preset stays where it was.
    effectFolder.createDirectory();

    if (target.exists())
        log ("Destination already exists: " + target.getFullPathName(), Solvi::logError);
    else if (! file.moveFileTo (target))
        log ("Could not move file: " + file.getFullPathName() + " to " + target.getFullPathName(), Solvi::logError);
}

// Looks only at files lying directly in the folder, so presets already sorted into effect folders
// are not visited again. The prefix goes before the effect folder's name: an empty one gives
// "chorus", "FX Presets/" gives "FX Presets/chorus".
void renameFxPresetsIn (const juce::File& folder, const juce::String& prefix)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const auto extension = file.getFileExtension();
        const auto name = file.getFileNameWithoutExtension();

        if (extension.equalsIgnoreCase (".zfx") || extension.equalsIgnoreCase (".insert"))
        {
            // The blank is kept because the keys of fxCodes end in one: "CH Warm.zfx" gives "CH ",
            // finds "chorus" and becomes "chorus/Warm.zvfxp". A name without a blank yields the
            // whole file name, matches no key, and the file stays put.
            const auto code = file.getFileName().upToFirstOccurrenceOf (" ", true, false);
            if (const auto it = fxCodes.find (code); it != fxCodes.end())
                movePreset (file, folder.getChildFile (prefix + it->second),
                            name.substring (code.length()).upToFirstOccurrenceOf (".", false, false) + ".zvfxp");
            continue;
        }

        for (const auto* fxExtension : fxExtensions)
        {
            if (extension.equalsIgnoreCase (fxExtension))
            {
                // substring (1) drops the dot, so "Default.chorus" ends as
                // "chorus/0Default.zvfxp". The replacement applies wherever "Default" occurs in
                // the name, in exactly that case.
                movePreset (file, folder.getChildFile (prefix + juce::String (fxExtension).substring (1)),
                            name.replace ("Default", "0Default") + ".zvfxp");
                break;
            }
        }
    }
}

// The extension alone decides here, as all matches share one effect folder: "Default.ztp" becomes
// "trancegate/0Default.zvfxp".
void renameTranceGatePresetsIn (const juce::File& folder, const juce::String& prefix)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (file.getFileExtension().equalsIgnoreCase (".ztp"))
            movePreset (file, folder.getChildFile (prefix + "trancegate"),
                        file.getFileNameWithoutExtension().replace ("Default", "0Default") + ".zvfxp");
}

/** Applies a preset rename to the library's "FX Presets" and to the user folder's
    "User presets", whose effect folders live under "FX Presets/". */
void renameInZorvanPresetFolders (void (*renameIn) (const juce::File& folder, const juce::String& prefix))
{
    // In the library the effect folders sit directly in "FX Presets", hence the empty prefix.
    // Library and user folder are independent: one that is unset or not absolute does not hold
    // back the other.
    if (const auto library = familyFolder ("zorvan", "/library_folder"); library != juce::File())
        renameIn (library.getChildFile ("FX Presets"), {});
    // Presets are picked up loose from "User presets" and land deeper, as in "User presets/FX
    // Presets/chorus/Warm.zvfxp".
    if (const auto user = familyFolder ("zorvan", "/user_folder"); user != juce::File())
        renameIn (user.getChildFile ("User presets"), "FX Presets/");
}

/** Moves one file of the legacy folder; an existing target with content is kept. */
void moveUserFile (const juce::File& file, const juce::File& target)
{
    log ("Attempting to move user file: " + file.getFullPathName() + " to " + target.getFullPathName(), Solvi::logInfo);

    const auto folder = target.getParentDirectory();
    // A failure is only logged; the move and the copy below are still tried and report their own
    // outcome.
    if (! folder.createDirectory())
        log ("Could not create folder: " + folder.getFullPathName(), Solvi::logError);

    if (target.exists())
    {
        // One byte is enough to keep the target. The source stays in the legacy folder as well, so
        // neither version is lost and a later run meets the same pair again.
        if (target.getSize() > 0)
        {
            log ("Destination already exists with size " + juce::String (target.getSize()) + " and date "
                     + target.getLastModificationTime().toString (true, true, true, true),
                 Solvi::logError);
            return;
        }

        target.deleteFile();
        log ("Destination already exists but is 0 bytes, replacing", Solvi::logInfo);
    }

    if (file.moveFileTo (target))
        return;

    // Another drive: the file goes only once its copy is known to be whole.
    if (juce::String problem; Solvi::copyChecked (file, target, problem))
        file.deleteFile();
    else
        log ("Could not move file: " + file.getFullPathName() + " to " + target.getFullPathName() + ": " + problem, Solvi::logError);
}

/** How the likes, history and bookmarks files name a preset: its path below "Presets",
    without extension, followed by the closing quote of the field. */
juce::String presetKey (const juce::File& file)
{
    // "/lib/Presets/Bass/Deep.fxp" gives Bass/Deep and a quote. The quote keeps the key from
    // matching inside a longer name such as "Bass/Deep 2". The last "/Presets/" counts, in upper
    // or lower case; a path without one is used from its start.
    return file.getFullPathName().fromLastOccurrenceOf ("/Presets/", false, true).upToFirstOccurrenceOf (".fxp", false, true)
           + "\"";
}

/** Points the family's likes, history and bookmarks at the new places of moved presets. */
void updatePresetReferences (const juce::StringArray& families, const juce::String& familyText,
                             const std::vector<std::pair<juce::File, juce::File>>& moved)
{
    // The text names a settings file to open, so only a family of the catalog counts.
    const auto known = std::find_if (families.begin(), families.end(),
                                     [&familyText] (const juce::String& f) { return f.equalsIgnoreCase (familyText); });
    // From here on *known is used, not the given text, so the settings file is found by the
    // catalog's spelling whatever case the path used.
    if (known == families.end())
        return;

    // Other file types move without a reference to rewrite; if no ".fxp" file was moved, the empty
    // check below ends the work before a csv file is opened.
    std::vector<std::pair<juce::String, juce::String>> keys;
    for (const auto& [from, to] : moved)
        if (from.hasFileExtension ("fxp"))
            keys.emplace_back (presetKey (from), presetKey (to));

    const auto user = familyFolder (*known, "/user_folder");
    if (keys.empty() || user == juce::File())
        return;

    for (const auto* name : { "likes.csv", "history.csv", "bookmarks.csv" })
    {
        const auto file = user.getChildFile (name);
        if (! file.existsAsFile())
            continue;

        auto lines = juce::StringArray::fromLines (file.loadFileAsString());
        bool changed = false;

        // The pairs are tried on each line in the order the files were moved, so one line may be
        // changed by more than one pair.
        for (auto& line : lines)
            for (const auto& [oldKey, newKey] : keys)
                if (line.contains (oldKey))
                {
                    line = line.replace (oldKey, newKey);
                    changed = true;
                }

        // A file in which no key matched is not rewritten and keeps its line ends; a changed one
        // is written whole, with "\n" between lines.
        if (changed && ! file.replaceWithText (lines.joinIntoString ("\n"), false, false, "\n"))
            log ("Write failed: " + file.getFullPathName(), Solvi::logError);
    }
}
} // namespace

//==============================================================================
ContentMigrations::ContentMigrations (const ProductSet& productSet, const ContentFolders& contentFolders, Solvi::JsonFile& settingsFile)
    : products (productSet), folders (contentFolders), settings (settingsFile)
{
}

// Works from each family's own settings file, not from ContentFolders. A family is handled only
// while its user folder does not exist, so that folder itself marks the work as done and no entry
// is kept in the settings.
void ContentMigrations::migrateLegacyUserFolders()
{
    for (const auto* family : { "zorvan", "tramor" })
    {
        const auto old = legacyFolder (family);
        const auto user = familyFolder (family, "/user_folder");
        // Tested before anything is created: with an unset user folder, no legacy folder or an
        // absent drive the family is left untouched and looked at again on the next call.
        if (! old.isDirectory() || user == juce::File() || user.isDirectory() || ! Solvi::isDrivePresent (user))
            continue;

        user.createDirectory();

        // Not recursive: the two user data folders are taken whole, with whatever lies below them.
        for (const auto& child : old.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            const auto name = child.getFileName();
            if (! userDataFileNames.contains (name) && ! userDataFolderNames.contains (name))
                continue;

            const auto target = user.getChildFile (name);
            // The copy is the second choice and leaves the original in the legacy folder, so a
            // copy that fails partway costs nothing of the source.
            if (child.moveFileTo (target))
                continue;

            if (! (child.isDirectory() ? child.copyDirectoryTo (target) : child.copyFileTo (target)))
                log ("Could not copy " + child.getFullPathName() + " to " + target.getFullPathName(), Solvi::logError);
        }
    }
}

// Unlike migrateLegacyUserFolders, this may fill a user folder that already exists, one file at a
// time through moveUserFile. It needs no marker: what was moved is gone from the legacy folder, so
// a repeat finds only what stayed behind.
void ContentMigrations::moveUserContent (int id)
{
    if (! isProduct (products, id, "ZORVAN", "4.5.0"))
        return;

    log ("Installing Zorvan 4.5.0 or later, moving user content to new folder", Solvi::logInfo);

    const auto old = legacyFolder ("zorvan");
    // This is "zorvan" below the folder ContentFolders holds, not the "/user_folder" of the family
    // settings that mergeUserContent reads.
    const auto current = folders.getUserFolder().getChildFile ("zorvan");
    if (! old.isDirectory() || folders.getUserFolder() == juce::File())
        return;

    for (const auto& file : old.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        // A user folder chosen inside the legacy folder would otherwise have its own
        // files moved one level deeper at every run.
        if (file.isAChildOf (current))
            continue;

        // The path relative to the legacy folder is kept: "a/likes.csv" there arrives as
        // "a/likes.csv" below current.
        if (userDataFileNames.contains (file.getFileName())
            || userDataFolderNames.contains (file.getParentDirectory().getFileName()))
            moveUserFile (file, current.getChildFile (file.getRelativePathFrom (old)));
    }
}

// Serves both families; the id decides which. Each has its own marker, so a finished Zorvan merge
// does not hold back the Tramor one.
void ContentMigrations::mergeUserContent (int id)
{
    if (! isProduct (products, id, "ZORVAN", "4.5.5") && ! isProduct (products, id, "TRAMOR", "2.0.5"))
        return;

    // get is reached only after isProduct has found the id. Lower case makes the marker
    // independent of the catalog's spelling: "ZORVAN" and "Zorvan" both lead to "/merge/zorvan".
    const auto family = products.get (id).family.toLowerCase();
    const auto marker = "/merge/" + family;
    if (settings.get (marker, false))
        return;

    // Per-account folders (32-character names) are merged into the folder that holds them.
    Solvi::migrateUserContent (legacyFolder (family));
    if (const auto user = familyFolder (family, "/user_folder"); user != juce::File())
        Solvi::migrateUserContent (user);

    // Set after the merges, so a run cut short before the save starts over next time instead of
    // counting as done.
    settings.set (marker, true);
    settings.save();
}

// The marker is set even if single presets could not be moved; those are named in the log and not
// tried again by this method.
void ContentMigrations::renameFxPresets (int id)
{
    if (! isProduct (products, id, "ZORVAN", "5.3.0") || settings.get ("/rename/zorvan", false))
        return;

    renameInZorvanPresetFolders (renameFxPresetsIn);

    settings.set ("/rename/zorvan", true);
    settings.save();
}

// Has a marker of its own, so settings that already carry "/rename/zorvan" still get their ".ztp"
// files moved.
void ContentMigrations::renameTranceGatePresets (int id)
{
    if (! isProduct (products, id, "ZORVAN", "5.3.0") || settings.get ("/rename_tg/zorvan", false))
        return;

    renameInZorvanPresetFolders (renameTranceGatePresetsIn);

    settings.set ("/rename_tg/zorvan", true);
    settings.save();
}

// Each step checks its product itself, so an id missing from the product set just makes its steps
// return. The move runs before the merge, so account folders it carries over can still be merged
// if they land in the family's user folder.
void ContentMigrations::migrateOwnedContent()
{
    moveUserContent (zorvanUserContentId);
    mergeUserContent (zorvanUserContentId);
    mergeUserContent (tramorUserContentId);
    renameFxPresets (zorvanEffectPresetsId);
    renameTranceGatePresets (zorvanEffectPresetsId);
}

// Any product id may come in; the checks inside sort it out. Zorvan 4.5.0 passes only the move,
// 4.5.5 also the merge, 5.3.0 also both renames, while Tramor 2.0.5 passes the merge alone.
void ContentMigrations::migrateInstalledContent (int id)
{
    moveUserContent (id);
    mergeUserContent (id);
    renameFxPresets (id);
    renameTranceGatePresets (id);
}

//==============================================================================
void ContentMigrations::applyRenameList (const nlohmann::json& list)
{
    // A null value is not an array either, so a reply without renames ends here.
    if (! list.is_array())
        return;

    for (const auto& element : list)
    {
        // get<std::string> throws on any other JSON type; skipping the element lets the rest of
        // the list go through.
        if (! element.is_string())
            continue;

        // Split at the first " > ": "$zorvan$/Presets/A.fxp > $zorvan$/Presets/B.fxp" gives the
        // two paths, and any further " > " belongs to the new one. Entries run in list order, so a
        // later one can build on an earlier one.
        const juce::String entry (element.get<std::string>());
        if (entry.contains (" > "))
            applyRename (entry.upToFirstOccurrenceOf (" > ", false, false), entry.fromFirstOccurrenceOf (" > ", false, false));
    }
}

void ContentMigrations::applyRename (const juce::String& oldPath, const juce::String& newPath)
{
    // Both names come from the server: each must lie inside the folder of the variable
    // it starts with.
    const auto source = folders.resolveServerPath (oldPath);
    const auto target = folders.resolveServerPath (newPath);
    // Both paths are resolved before anything is touched, so one refused side leaves the disk as
    // it was.
    if (source == juce::File() || target == juce::File())
    {
        log ("Rename refused: " + oldPath + " > " + newPath, Solvi::logError);
        return;
    }

    // Holds just the moves that succeeded, so references are never pointed at a place the file did
    // not reach.
    std::vector<std::pair<juce::File, juce::File>> moved;
    const auto move = [&moved] (const juce::File& from, const juce::File& to)
    {
        // The file already at the new place wins and the old one is deleted, whereas movePreset
        // leaves its source alone. No pair is recorded for it.
        if (to.exists())
        {
            from.deleteFile();
            return;
        }

        to.getParentDirectory().createDirectory();
        if (from.moveFileTo (to))
            moved.emplace_back (from, to);
    };

    // Tested on the text, since a juce::File does not keep a trailing slash. The old path alone
    // decides between folder and file.
    if (oldPath.endsWithChar ('/'))
    {
        if (! source.isDirectory())
            return;

        // With Old/ renamed to New/, "Old/Bass/Deep.fxp" goes to "New/Bass/Deep.fxp". Moving files
        // singly lets New exist already and gives each file its own pair for the references.
        for (const auto& file : source.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            move (file, target.getChildFile (file.getRelativePathFrom (source)));

        source.getChildFile (".DS_Store").deleteFile();
        source.getChildFile ("Thumbs.db").deleteFile();
        // Not recursive: the folder goes only if it is empty by now, so a file that could not be
        // moved keeps it, as does a remaining subfolder.
        source.deleteFile();
    }
    else if (source.existsAsFile())
    {
        move (source, target);
    }

    // The text between the first two "$" of the old path: "$zorvan$/Presets/A.fxp" gives "zorvan".
    const auto family = oldPath.fromFirstOccurrenceOf ("$", false, false).upToFirstOccurrenceOf ("$", false, false);
    updatePresetReferences (products.getFamilies(), family, moved);
}
