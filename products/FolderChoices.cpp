// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/FolderChoices.h"

#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/VolumeProbe.h"
#include "products/ProductManager.h"

namespace
{
bool isSameOrInside (const juce::File& folder, const juce::File& parent)
{
    // isAChildOf() is false for the folder itself, hence the separate comparison.
    return folder == parent || folder.isAChildOf (parent);
}

juce::int64 bytesBelow (const juce::File& folder)
{
    juce::int64 total = 0;
    // Links are not followed, so files that live elsewhere are not counted and a link pointing
    // back up the tree cannot trap the walk.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        total += entry.getFileSize();
    return total;
}
} // namespace

juce::File FolderChoices::userFolderFor (const juce::File& chosen)
{
    // A folder that already carries the name is taken as it is, so choosing it again does not nest
    // a second one: "/mnt/audio" becomes "/mnt/audio/Solvi User Content", which then maps to
    // itself.
    return chosen.getFileName().containsIgnoreCase ("User Content")
               ? chosen
               : chosen.getChildFile ("Solvi User Content");
}

juce::File FolderChoices::libraryFolderFor (const juce::String& family, const juce::File& chosen)
{
    // Either way the result has the family in its name, which planLibraryChange() later requires
    // of the current folder before it agrees to move it.
    return chosen.getFileName().containsIgnoreCase (family)
               ? chosen
               : chosen.getChildFile (family + " library");
}

juce::String FolderChoices::vst2FolderRefusal (const ProductManager& manager,
                                               const juce::File& folder)
{
    for (const auto& family : manager.getFamilies())
    {
        // A family may have no folder set, or a stored text that is no absolute path. Both are
        // skipped, because juce::File expects an absolute path. An empty return means no
        // objection.
        const auto library = manager.getLibraryFolder (family);
        if (library.isNotEmpty() && juce::File::isAbsolutePath (library) &&
            isSameOrInside (folder, juce::File (library)))
            return "VST2 plugins can not be installed into the library folder";
    }

    return {};
}

juce::String FolderChoices::pluginRunningRefusal (const juce::String& family)
{
    return family + " is currently running. Please exit your DAW before moving content.";
}

juce::String FolderChoices::folderCreationRefusal (const juce::File& folder)
{
    return "Can not create folder " + folder.getFullPathName() + ".";
}

// Gives the start of a message, ready for the path to be appended, or an empty string when the
// folder can be used. The tests go from the widest cause to the narrowest, so the first one that
// fails names the reason.
juce::String FolderChoices::libraryFolderProblem (const juce::String& family, const juce::String& path)
{
    // An empty or relative path becomes the null File and is reported as not existing.
    const juce::File folder (juce::File::isAbsolutePath (path) ? path : juce::String());
    if (folder == juce::File())
        return "Folder does not exist: ";
    // Asked before isDirectory() below, which goes to the disk and could hang on a mount that has
    // stopped answering.
    if (! Solvi::probeVolume (folder).responding)
        return "Drive not responding: ";
    if (! ProductManager::isLibraryDriveConnected (family, path))
        return "Drive not connected: ";
    if (ProductManager::isUsableLibraryFolder (folder))
        return {};
    return folder.isDirectory() ? "No write access: " : "Folder does not exist: ";
}

bool FolderChoices::isUnsuitableForContent (const juce::File& target)
{
    using Solvi::Paths;

    // Nothing at or below these folders is accepted, whereas the folders in the later loops are
    // refused only themselves: a subfolder of the music folder or of a drive's root can still
    // pass.
    juce::Array<juce::File> withContents{Paths::desktop(), Paths::tempFolder(),
                                         Paths::programFiles()};
    withContents.addArray (Paths::systemFolders());

    for (const auto& folder : withContents)
        if (isSameOrInside (target, folder))
            return true;

    for (const auto& folder :
         {Paths::home(), Paths::music(), Paths::documents(), Paths::videos(), Paths::desktop(),
          Paths::pictures(), Paths::publicDocuments(), Paths::commonAppData()})
        if (target == folder)
            return true;

    if (target == juce::File ("/"))
        return true;

    for (const auto& [root, label] : Solvi::getDrives())
        if (target == juce::File (root))
            return true;

    return false;
}

// Only decides and touches no content: the plan is to refuse with a message, to move the content,
// or merely to point the family at the target. A wanted move that the current folder does not
// allow becomes a re-point, not a refusal.
FolderChoices::LibraryPlan FolderChoices::planLibraryChange (const ProductManager& manager,
                                                             const juce::String& family,
                                                             const juce::File& target, bool move)
{
    if (target == juce::File())
        return {};

    const auto quotedTarget = "'" + target.getFullPathName() + "'";
    const auto targetVolume = Solvi::probeVolume (target);
    if (!targetVolume.responding)
        return {LibraryPlan::refuse,
                "Unable to set library to: " + quotedTarget + ". The drive is not responding."};

    const auto currentPath = manager.getLibraryFolder (family);
    const auto current =
        juce::File::isAbsolutePath (currentPath) ? juce::File (currentPath) : juce::File();
    // Content on a drive that does not answer cannot be moved; the family is re-pointed.
    const auto currentVolume = current != juce::File() ? Solvi::probeVolume (current) : Solvi::VolumeFacts{};
    // The order matters: isDirectory() is asked only once the drive has answered. The name test
    // keeps a general folder from being moved whole: a library set to "/mnt/samples" without the
    // family in its name is re-pointed and its files stay.
    const bool moving = move && currentVolume.responding && current.isDirectory() &&
                        current.getFileName().containsIgnoreCase (family);

    if (moving)
    {
        // Refused for a move only. Without one, the same folder may be set again.
        if (target == current)
            return {LibraryPlan::refuse, "Content folder is already in this location."};

        if (target.isAChildOf (current))
            return {LibraryPlan::refuse, "Destination folder can not be inside source folder."};

        // The same free space on both sides means the same volume: a rename, no copy.
        if (currentVolume.freeBytes != targetVolume.freeBytes &&
            targetVolume.freeBytes < bytesBelow (current))
            return {
                // With 80 GB of content, 120 GB free at the source and 50 GB at the target, the
                // move ends here. The library is walked only when the two free sizes differ, as
                // summing a large one takes time.
                LibraryPlan::refuse,
                "The destination drive does not have enough free space for the content folder."};
    }

    // From here on the tests hold for a move and a re-point alike. They follow the move's own
    // tests, whose messages are more exact.
    if (isUnsuitableForContent (target))
        return {LibraryPlan::refuse, "Unable to set library to: " + quotedTarget +
                                         ". Not a suitable location for content."};

    if (!ProductManager::isUsableLibraryFolder (target))
        return {LibraryPlan::refuse,
                "Unable to set library to: " + quotedTarget + ". Unable to write to folder."};

    return {moving ? LibraryPlan::move : LibraryPlan::repoint, {}};
}

void FolderChoices::relocateLibrary (ProductManager& manager, const juce::String& family,
                                     const juce::String& folder)
{
    // Going through juce::File drops the slash that normaliseFolder() puts at the end, so the
    // manager gets the path without it, except for the root.
    manager.moveContentFolder (normaliseFamily (family),
                               juce::File (normaliseFolder (folder)).getFullPathName());
}

void FolderChoices::changeLibraryFolder (ProductManager& manager, const juce::String& family,
                                         const juce::String& folder)
{
    // Comes before the new folder is set, so the stop is requested while the old path still
    // applies.
    manager.stopAll();

    const auto name = normaliseFamily (family);
    const auto path = normaliseFolder (folder);
    manager.setLibraryFolder (name, juce::File (path).getFullPathName(), true);

    // Bit 4 stands for reading and bit 2 for writing, as in Unix permissions: a mask of 6 logs
    // "RW", 4 logs "R-".
    const auto access = Solvi::getAccessMask (path);
    Solvi::log ("Family: " + name + " @ " + path + " : " + ((access & 4) != 0 ? "R" : "-") +
                    ((access & 2) != 0 ? "W" : "-"),
                Solvi::logInfo);
}

juce::String FolderChoices::normaliseFamily (const juce::String& family)
{
    // Cuts at the first colon; a name without one comes back whole.
    return family.upToFirstOccurrenceOf (":", false, false);
}

juce::String FolderChoices::normaliseFolder (const juce::String& folder)
{
    // Trimming before adding leaves exactly one slash at the end: "/mnt/lib" and "/mnt/lib//" both
    // give "/mnt/lib/". An empty text becomes "/", the root.
    return folder.replaceCharacter ('\\', '/').trimCharactersAtEnd ("/") + "/";
}
