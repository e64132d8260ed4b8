// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/CleanupZorvanContentJob.h"

#include "diagnostics/Logging.h"
#include "products/ZorvanFactoryContent.h"

#include <map>
#include <set>

using Solvi::log;

namespace
{
/** Category codes of older factory libraries and the codes that replaced them. */
const std::map<juce::String, juce::String> retiredCategoryCodes { { "FL", "WW" }, { "DS", "DL" }, { "BS", "BA" },
                                                                  { "BT", "AR" }, { "CB", "BL" }, { "DK", "DR" },
                                                                  { "KB", "SY" }, { "VC", "VO" }, { "WB", "BA" } };

// Removes one character only, the last match, and returns the text unchanged when there is none.
juce::String withoutLastChar (const juce::String& text, juce::juce_wchar character)
{
    const auto index = text.lastIndexOfChar (character);
    return index < 0 ? text : text.substring (0, index) + text.substring (index + 1);
}
} // namespace

CleanupZorvanContentJob::CleanupZorvanContentJob (const juce::String& presetsFolder)
    : juce::ThreadPoolJob ("CleanupZorvanContentJob"), presetsPath (presetsFolder)
{
}

// The order matters: factory presets are found by their listed category folders, so they move
// before any folder or file is renamed. Preset names come after the folder names, so that step
// lists the folders under their new names. A stop request skips the remaining steps.
juce::ThreadPoolJob::JobStatus CleanupZorvanContentJob::runJob()
{
    if (! juce::File::isAbsolutePath (presetsPath))
        return jobHasFinished;

    presets = juce::File (presetsPath);
    // Without this check, creating "Factory Presets" below would also create every missing folder
    // above it.
    if (! presets.getParentDirectory().isDirectory())
        return jobHasFinished;

    moveFactoryPresets();
    if (! shouldExit())
        renameVolumeFolders();
    if (! shouldExit())
        renamePresets();
    if (! shouldExit())
        deleteRetiredSkins();

    return jobHasFinished;
}

void CleanupZorvanContentJob::moveFactoryPresets()
{
    const auto factory = presets.getChildFile ("Factory Presets");
    factory.createDirectory();

    // `missing` saves asking the disk again for each preset of an absent category; `present`
    // collects the folders to tidy up afterwards.
    std::set<juce::String> present, missing;

    for (const auto* entry : zorvanFactoryPresets)
    {
        // Stopping here also leaves emptied category folders in place.
        if (shouldExit())
            return;

        const juce::String text (entry);
        const auto category = text.upToFirstOccurrenceOf ("/", false, false);
        if (missing.count (category) > 0)
            continue;

        if (! presets.getChildFile (category).isDirectory())
        {
            missing.insert (category);
            continue;
        }

        present.insert (category);
        // A trailing '*' is a mark, not part of the file name. An entry "A/B*" moves A/B.fxp to
        // "Factory Presets/B SL.fxp", while "A/B" becomes "Factory Presets/B.fxp".
        const auto singleLayer = text.endsWithChar ('*');
        const auto path = singleLayer ? text.dropLastCharacters (1) : text;
        const auto name = path.fromFirstOccurrenceOf ("/", false, false) + (singleLayer ? " SL" : "");
        // When the user has deleted or already moved the preset, the move fails before touching
        // the target, and the loop goes on.
        presets.getChildFile (path + ".fxp").moveFileTo (factory.getChildFile (name + ".fxp"));
    }

    // Only category folders that are empty now go; anything the user put there stays.
    for (const auto& category : present)
        presets.getChildFile (category).deleteFile();
}

// Looks one level deep and returns a finished list, so callers can rename folders while they go
// through it.
juce::Array<juce::File> CleanupZorvanContentJob::visibleSubFolders() const
{
    juce::Array<juce::File> folders;
    for (const auto& folder : presets.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (! folder.isHidden())
            folders.add (folder);
    return folders;
}

void CleanupZorvanContentJob::renameVolumeFolders()
{
    for (const auto& folder : visibleSubFolders())
    {
        // Only the folder's own name: the library may itself lie below a folder whose
        // name holds "Vol.2", and that must not move.
        const auto name = folder.getFileName();
        // "Pads Vol.1" becomes "Pads" and "Pads Vol.2" becomes "Pads 2"; case is ignored. The
        // first pattern includes the space before it, so none is left at the end.
        const auto newName = name.replace (" Vol.1", "", true).replace ("Vol.2", "2", true).replace ("Vol.3", "3", true);
        if (newName == name)
            continue;

        const auto target = folder.getSiblingFile (newName);
        // A folder already using the new name is not replaced or merged; both stay as they are and
        // the clash is logged.
        if (target.exists() || ! folder.moveFileTo (target))
            log ("Could not rename " + folder.getFullPathName() + " to " + target.getFullPathName(), Solvi::logError);
    }
}

// Each step works on the result of the one before. "xp ABC bs Deep" first becomes "XP ABC bs
// Deep", then "BS [ABC] Deep", and finally "BA [ABC] Deep" once the retired code is replaced.
juce::String CleanupZorvanContentJob::currentPresetName (const juce::String& name)
{
    auto result = name.substring (0, 2).toUpperCase() + name.substring (2);

    // Expansion presets were named "XP <expansion> <category> <name>".
    if (result.startsWith ("XP"))
    {
        // Drops "XP" and the character after it. With fewer than two words left there is no
        // category to bring forward, and the name stays as it was.
        auto words = juce::StringArray::fromTokens (result.substring (3), " ", "");
        words.removeEmptyStrings();
        if (words.size() >= 2)
            result = words[1].toUpperCase() + " [" + words[0] + "] " + words.joinIntoString (" ", 2);
    }

    // Cuts the third letter of the code: "SYN Pad" becomes "SY Pad" and "DRM Kick" becomes "DR
    // Kick".
    if (result.startsWith ("SYN ") || result.startsWith ("DRM "))
        result = result.substring (0, 2) + result.substring (3);

    // No replacement code is itself a retired one, so a single lookup is enough and a second run
    // does not change the code again.
    if (const auto it = retiredCategoryCodes.find (result.substring (0, 2).toUpperCase()); it != retiredCategoryCodes.end())
        result = it->second + result.substring (2);

    // "LP Groove (120 BPM)" becomes "LP Groove 120 BPM". Only the last bracket of each kind is
    // removed, and "BPM" must be in capitals.
    if (result.matchesWildcard ("*(*BPM)*", false))
        result = withoutLastChar (withoutLastChar (result, '('), ')');

    return result;
}

void CleanupZorvanContentJob::renamePresets()
{
    // "Factory Presets" is among these folders, so presets moved there earlier are renamed as
    // well.
    for (const auto& folder : visibleSubFolders())
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.fxp", juce::File::FollowSymlinks::no))
        {
            if (shouldExit())
                return;

            if (file.isHidden())
                continue;

            const auto name = currentPresetName (file.getFileNameWithoutExtension());
            // A name that is already current is left alone, so the file is not moved onto itself.
            if (name != file.getFileNameWithoutExtension())
                file.moveFileTo (folder.getChildFile (name + file.getFileExtension()));
        }
    }
}

// The skins lie beside the presets folder, not in it. Only plain files with a listed name are
// deleted; a folder of the same name stays.
void CleanupZorvanContentJob::deleteRetiredSkins()
{
    const auto skins = presets.getSiblingFile ("Skins");
    for (const auto* name : retiredZorvanSkins)
        if (const auto archive = skins.getChildFile (name); archive.existsAsFile())
            archive.deleteFile();
}
