// SPDX-License-Identifier: GPL-3.0-or-later
// The product manager's operations on library, VST2 and user folders: each family's
// folder from its settings, first-run checks once a folder is set up, moves.
#include "products/ProductManager.h"

#include "catalog/CatalogParsing.h"
#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/VolumeProbe.h"
#include "products/CleanupZorvanContentJob.h"
#include "products/ContentFolderJobs.h"
#include "products/PluginLocations.h"
#include "products/TriggerAutoUpdatesJob.h"
#include "settings/JsonFile.h"

using Solvi::log;

namespace
{
// Keeps the library, plug-in and user folders of the product families in step with the settings
// files, the path variables and the disk. Registering a family takes its stored library folder or
// picks a default, which goes through setLibraryFolder: that stores the folder and sets its path
// variable before it starts checks and downloads, since those depend on the new place. Folders the
// user's own rights cannot create or write are gathered in an ElevatedFileOperation for one
// attempt with admin access. Moves and first-run checks go to the work queue, and a count of first
// runs holds back automatic updates.
juce::String accessDescription (const juce::String& folder)
{
    // The index is a three-bit mask: 1 for list, 2 for write, 4 for read. A folder that can be
    // listed and read but not written gives 1 + 4 = 5, "list / read (no write access)". The order
    // of the texts must follow the bits, and the mask with 7 keeps the index inside the table.
    static const char* const texts[] = { "no access at all",
                                         "list only (no read or write access)",
                                         "write only (no list or read)",
                                         "list / write (no read access)",
                                         "read only (no list or write)",
                                         "list / read (no write access)",
                                         "read / write (no list access)",
                                         "normal" };
    return texts[Solvi::getAccessMask (folder) & 7];
}

// Gives the placeholder form of a family name in paths: "Zorvan" becomes "$zorvan$".
juce::String tokenOf (const juce::String& family)
{
    return "$" + family.toLowerCase() + "$";
}

juce::File registryFile()
{
    return Solvi::Paths::registryFile();
}

constexpr const char* legacyContentPathKey = "/Software/Solvi/Zorvan/ContentPath";
} // namespace


//==============================================================================
bool ProductManager::registerFamily (const juce::String& family)
{
    // The name becomes folder and plug-in file names.
    if (! product::isPlainFamilyName (family))
        return false;

    productSet.addFamily (family);

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));

    const auto expectedUserFolder = folders.getUserFolder().getChildFile (family.toLowerCase());
    if (familySettings.get ("/user_folder", juce::String()) != expectedUserFolder.getFullPathName())
    {
        expectedUserFolder.createDirectory();
        familySettings.set ("/user_folder", expectedUserFolder.getFullPathName());
        familySettings.save();
    }

    auto library = familySettings.get ("/library_folder", juce::String());
    if (library.isEmpty() && family == "Zorvan")
    {
        library = Solvi::JsonFile (registryFile()).get (legacyContentPathKey, juce::String());
        if (library.isNotEmpty())
        {
            familySettings.set ("/library_folder", library);
            familySettings.save();
        }
    }

    const auto found = library.isNotEmpty();
    if (! found)
        setLibraryFolder (family, defaultLibraryFolder (family, true), false);

    log ("Family: " + family + " @ " + library.quoted() + " : " + accessDescription (library), Solvi::logInfo);

    if (found)
    {
        folders.setPathVariable (family, library);
        if (family == "Zorvan" && ! readingStoredCatalog)
            workQueue.addGeneralJob (new CleanupZorvanContentJob (expandPath (tokenOf (family)) + "/Presets/"));
    }

    events.familyAdded (family);
    return true;
}

juce::String ProductManager::defaultLibraryFolder (const juce::String& family, bool preferSiblings) const
{
    // Gathers where the other families keep their libraries, so the choice can favour a place near
    // them. The family itself is left out, and without preferSiblings the list stays empty.
    juce::StringArray siblings;
    if (preferSiblings)
        for (const auto& other : getFamilies())
            if (other != family)
                siblings.add (getStoredLibraryFolder (other));

    // A drive that does not answer is no candidate, however much space it may have.
    std::vector<std::pair<juce::File, juce::int64>> roots;
    for (const auto& drive : Solvi::getDriveChoices())
        if (drive.responding)
            roots.emplace_back (juce::File (drive.root), drive.freeBytes);

    return chooseDefaultLibraryFolder (family, siblings, roots);
}

void ProductManager::setLibraryFolder (const juce::String& family, const juce::String& folder, bool create)
{
    // The new folder's drive is another question, asked when it is next needed.
    awayLibraries.erase (family);

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
    familySettings.set ("/library_folder", juce::File::isAbsolutePath (folder) ? juce::File (folder).getFullPathName() : folder);
    familySettings.save();

    if (family == "Zorvan")
    {
        Solvi::JsonFile registry (registryFile());
        registry.set (legacyContentPathKey, folder);
        registry.save();
    }

    folders.setPathVariable (family, folder);

    if (create)
        createLibraryFolders (false);
    recordLibraryDrive (family);

    for (const auto id : getProductIds())
        if (productSet.find (id)->family.equalsIgnoreCase (family))
            verifyProduct (id, true, true);

    if (readingCatalog)
        firstRunsAfterReading.addIfNotAlreadyThere (family);
    else
        queueFirstRun (family);

    // Their targets may lie in the new folder.
    for (const auto& [target, url] : autoDownloads)
        runAutoDownload (target, url);

    events.foldersChanged();
}

bool ProductManager::createLibraryFolders (bool quiet)
{
    Solvi::ElevatedFileOperation operation;
    bool elevationNeeded = false;
    bool made = false;

    for (const auto& family : getFamilies())
    {
        const auto folder = getLibraryFolder (family);
        // Nothing is made where an unmounted drive would appear.
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || isLibraryAway (family))
            continue;

        const auto existed = juce::File (folder).isDirectory();
        juce::File (folder).createDirectory();
        made = made || (! existed && juce::File (folder).isDirectory());
        if (! juce::File (folder).isDirectory() || ! isUsableLibraryFolder (juce::File (folder)))
        {
            log ("Requesting admin access to create " + folder, Solvi::logWarning);
            operation.addCreateDirectory (folder);
            elevationNeeded = true;
        }
    }

    // Whoever judged these folders before they were there judges them again.
    if (made)
        events.foldersChanged();

    if (! elevationNeeded || quiet)
        return true;

    operation.execute (true);
    events.foldersChanged();

    for (const auto& [token, folder] : folders.getPathVariables())
    {
        if (! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
        {
            events.errorReported ("Library folder not found: \n" + folder);
            return false;
        }
        if (! isUsableLibraryFolder (juce::File (folder)))
        {
            events.errorReported ("No write access to library folder: \n" + folder);
            return false;
        }
    }

    return true;
}

bool ProductManager::verifyContentFolders()
{
    Solvi::ElevatedFileOperation operation;
    bool missing = false;

    juce::StringArray awayTokens;
    for (const auto& family : getFamilies())
        if (isLibraryAway (family))
            awayTokens.add ("$" + family.toLowerCase() + "$");

    for (const auto& [token, folder] : folders.getPathVariables())
    {
        // A library whose drive is away waits for it; made here, it would hide the drive's.
        if (awayTokens.contains (token))
            continue;

        const auto file = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();

        // Nothing can be made or asked of a drive that does not answer; it is left alone.
        if (file != juce::File() && ! Solvi::probeVolume (file).responding)
        {
            log ("Content folder " + folder + " is on a drive that is not responding", Solvi::logError);
            continue;
        }

        if (file != juce::File())
            file.createDirectory();

        if (file == juce::File() || ! file.isDirectory() || ! Solvi::isFolderWritable (file))
        {
            operation.addCreateDirectory (folder);
            log ("Content folder " + folder + " missing", Solvi::logError);
            missing = true;
        }
    }

    if (missing)
        workQueue.addGeneralJob (new VerifyContentFolderJob (*this, operation));

    return ! missing;
}

void ProductManager::moveContentFolder (const juce::String& family, const juce::String& destination)
{
    const juce::File target (destination);

    // The target is settled before anything stops: when it stays unusable even with admin access,
    // the method returns and running work goes on undisturbed.
    if (! isUsableLibraryFolder (target))
    {
        log ("Requesting admin access to move content", Solvi::logWarning);
        Solvi::ElevatedFileOperation operation;
        operation.addCreateDirectory (destination);
        operation.execute (true);
        events.foldersChanged();

        if (! isUsableLibraryFolder (target))
        {
            events.errorReported (target.isDirectory() ? "No write access to library folder: \n" + destination
                                            : "Library folder not found: \n" + destination);
            return;
        }
    }

    // Every other job stops first: nothing may write into the folder while it moves.
    stopAll();
    // Queued after stopAll, which would otherwise stop the move as well.
    workQueue.addGeneralJob (new MoveContentFolderJob (*this, family, target));
}

void ProductManager::setVst2Folder (const juce::String& folder, bool moveExisting)
{
    // Must run before the new folder is stored below, as getVst2Folder still has to name the old
    // one here.
    if (moveExisting)
    {
        Solvi::ElevatedFileOperation operation;
        for (const auto& family : getFamilies())
        {
            const auto name = pluginBaseName (family) + ".so";
            const auto source = getVst2Folder().getChildFile (name);
            const auto target = juce::File (folder).getChildFile (name);
            // A plug-in already present in the new folder is not overwritten; the old copy then
            // stays where it is.
            if (source.existsAsFile() && ! target.exists())
                operation.addMove (source.getFullPathName(), target.getFullPathName());
        }

        log ("Requesting admin access to move vst2 plugin", Solvi::logWarning);
        operation.execute (true);
        events.foldersChanged();
    }

    folders.setVst2Folder (folder);

    log ("VST2 path: " + folder, Solvi::logInfo);
    events.foldersChanged();
}

void ProductManager::setUserFolder (const juce::String& folder, bool moveContent)
{
    log ("User folder: " + folder, Solvi::logInfo);
    folders.setUserFolder (folder);

    for (const auto& family : getFamilies())
    {
        Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
        const auto oldPath = familySettings.get ("/user_folder", juce::String());
        const auto newFolder = juce::File (folder).getChildFile (family.toLowerCase());

        // Nothing changes for a family already there. Going on would merge the folder into itself
        // and then sweep it.
        if (oldPath == newFolder.getFullPathName())
            continue;

        if (moveContent && juce::File::isAbsolutePath (oldPath) && juce::File (oldPath).isDirectory())
        {
            const juce::File oldFolder (oldPath);
            mergeFolderInto (oldFolder, newFolder);

            // Files that desktop systems leave behind would keep a folder from counting as empty,
            // so they go first; a folder with any other content stays.
            const auto clean = [] (const juce::File& f)
            {
                f.getChildFile (".DS_Store").deleteFile();
                f.getChildFile ("thumbs.db").deleteFile();
                if (f.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
                    f.deleteFile();
            };

            const auto parent = oldFolder.getParentDirectory();
            // Links are not followed, which keeps the sweep from wandering into trees that lie
            // elsewhere.
            auto below = parent.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no);
            // Longest path first puts a subfolder before its parent, as its path is always longer.
            // "/a/b/c" is removed before "/a/b" is looked at, which may be empty by then.
            std::sort (below.begin(), below.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFullPathName().length() > b.getFullPathName().length(); });
            // The new folder and those above it are spared even when empty: for a move to
            // "/a/new/zorvan", "/a/new" is left alone.
            for (const auto& f : below)
                if (! newFolder.isAChildOf (f) && f != newFolder)
                    clean (f);
            if (! newFolder.isAChildOf (parent))
                clean (parent);
        }

        newFolder.createDirectory();
        familySettings.set ("/user_folder", newFolder.getFullPathName());
        familySettings.save();
    }
}

std::pair<bool, juce::StringArray> ProductManager::getFamiliesOnMissingDrives() const
{
    juce::StringArray missing;
    for (const auto& family : getFamilies())
    {
        const auto folder = getStoredLibraryFolder (family);
        if (! isLibraryDriveConnected (family, folder))
            missing.add (family);
    }
    return { missing.isEmpty(), missing };
}

void ProductManager::startFirstRunOrAutoUpdates()
{
    bool firstRunQueued = false;
    for (const auto& family : getFamilies())
        if (! isDeepVerified (family) && ! isLibraryAway (family))
        {
            queueFirstRun (family);
            firstRunQueued = true;
        }

    if (! firstRunQueued && autoUpdate && firstRunJobsRunning == 0)
        workQueue.addGeneralJob (new TriggerAutoUpdatesJob (*this));
}

void ProductManager::queueFirstRun (const juce::String& family)
{
    // Counted before the job is added, so a job that ends quickly cannot finish uncounted.
    ++firstRunJobsRunning;
    workQueue.addGeneralJob (new FirstRunJob (*this, family));
}

bool ProductManager::isDeepVerified (const juce::String& family) const
{
    if (Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get ("/deep_verified", false))
        return true;

    // The map stands in for the file when saving it failed, so the family is not checked deeply
    // again in the same run.
    const auto it = deepVerified.find (family);
    return it != deepVerified.end() && it->second;
}

void ProductManager::setDeepVerified (const juce::String& family)
{
    // The wait ends without the lock when the calling job is told to stop. Nothing is recorded
    // then, and the family still counts as unchecked.
    const juce::MessageManagerLock lock (juce::ThreadPoolJob::getCurrentThreadPoolJob());
    if (! lock.lockWasGained())
        return;

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
    familySettings.set ("/deep_verified", true);
    // Set whether or not the save below succeeds; isDeepVerified falls back on it.
    deepVerified[family] = true;
    if (! familySettings.save())
        log ("Failed to save: " + familySettings.getFile().getFullPathName(), Solvi::logError);
}

