// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductManager.h"

#include "catalog/CatalogParsing.h"
#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "products/CleanupZorvanContentJob.h"
#include "products/ContentFolderJobs.h"
#include "products/PluginLocations.h"
#include "products/TriggerAutoUpdatesJob.h"
#include "settings/JsonFile.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Solvi::log;

namespace
{
/** The path with "." and ".." segments and doubled slashes resolved as text. */
juce::String lexicallyNormal (const juce::String& path)
{
    return juce::String (std::filesystem::path (path.toStdString()).lexically_normal().string());
}

/** Whether an absolute path is already in the form lexically_normal() gives it: no empty,
    "." or ".." part and no slash at its end. Such a path needs no resolving as text. */
bool isPlainAbsolute (std::string_view path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;

    for (size_t start = 1; start <= path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto part = path.substr (start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

/** The parts of `relative` that name something, in order. */
std::vector<std::string> partsOf (const std::filesystem::path& relative)
{
    std::vector<std::string> parts;
    for (const auto& part : relative)
        if (! part.empty() && part != ".")
            parts.push_back (part.string());
    return parts;
}

/** Whether `target` lies strictly inside `folder` once ".." segments are resolved and
    symbolic links of the parts that exist are followed. Nothing lies inside no folder.
    What `looks` knows of folders on the way is used and added to, and its last look
    describes the target's own file when that was looked at. */
bool isStrictlyInside (const std::string& target, const std::string& folder, ProductManager::PathLooks* looks)
{
    using FileLook = ProductManager::PathLooks::FileLook;
    if (looks != nullptr)
        looks->last = {};

    namespace fs = std::filesystem;
    // The target's way below the folder: where each part ends in `path`, which starts
    // with `base`.
    std::string base, path;
    std::vector<size_t> partEnds;

    if (isPlainAbsolute (folder) && isPlainAbsolute (target) && target.size() > folder.size() + 1
        && target.compare (0, folder.size(), folder) == 0 && target[folder.size()] == '/')
    {
        // Both already normal, one below the other: the parts are the target's rest. For
        // thousands of files per check, the text passes below would cost more than the disk.
        base = folder;
        path = target;
        for (auto slash = target.find ('/', folder.size() + 1); slash != std::string::npos; slash = target.find ('/', slash + 1))
            partEnds.push_back (slash);
        partEnds.push_back (target.size());
    }
    else
    {
        // Resolved as text, the target must name something below the folder.
        const auto normalBase = fs::path (folder).lexically_normal();
        if (normalBase.empty())
            return false;

        const auto relative = fs::path (target).lexically_normal().lexically_relative (normalBase);
        if (relative.empty() || relative == "." || *relative.begin() == "..")
            return false;

        base = path = normalBase.string();
        for (const auto& part : partsOf (relative))
        {
            if (path.back() != '/')
                path += '/';
            path += part;
            partEnds.push_back (path.size());
        }
        if (partEnds.empty())
            return false;
    }

    // A link below the folder may lead anywhere; only then is everything resolved. The
    // common case, plain folders down to the target or to where it does not exist yet,
    // costs one lstat per part below the folder instead of a readlink per part of both
    // whole paths, which an install of thousands of small files felt.
    std::string walked;
    for (size_t index = 0; index < partEnds.size(); ++index)
    {
        walked.assign (path, 0, partEnds[index]);

        const auto isFolder = index + 1 < partEnds.size();
        if (isFolder && looks != nullptr)
        {
            if (looks->plainFolders.count (walked) > 0)
                continue;
            if (looks->missingFolders.count (walked) > 0)
            {
                looks->last.kind = FileLook::folderAbsent;
                return true;
            }
        }

        struct stat info {};
        const auto looked = ! isFolder && looks != nullptr ? looks->openFolder.lookAt (walked, info) : ::lstat (walked.c_str(), &info);
        if (looked != 0)
        {
            if (looks != nullptr && errno == ENOENT)
            {
                if (isFolder)
                    looks->missingFolders.insert (walked);
                looks->last.kind = isFolder ? FileLook::folderAbsent : FileLook::absent;
            }
            return true;
        }

        if (isFolder && looks != nullptr && S_ISDIR (info.st_mode))
            looks->plainFolders.insert (walked);

        if (! isFolder && looks != nullptr && ! S_ISLNK (info.st_mode))
            looks->last = { FileLook::present, S_ISREG (info.st_mode), (juce::int64) info.st_size, (juce::int64) info.st_mtime };

        if (S_ISLNK (info.st_mode))
        {
            std::error_code error;
            const auto resolve = [&error] (const fs::path& whole)
            {
                const auto real = fs::weakly_canonical (whole, error);
                return error ? whole : real;
            };
            const auto realBase = resolve (fs::path (base)).string();
            const auto realInner = resolve (fs::path (target).lexically_normal()).string();
            const auto prefix = realBase.back() == '/' ? realBase : realBase + "/";
            return realInner.size() > prefix.size() && realInner.compare (0, prefix.size(), prefix) == 0;
        }
    }
    return true;
}

juce::String accessDescription (const juce::String& folder)
{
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
ProductManager::PathLooks::OpenFolder::~OpenFolder()
{
    close();
}

void ProductManager::PathLooks::OpenFolder::close()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
    openTried = false;
}

int ProductManager::PathLooks::OpenFolder::lookAt (const std::string& path, struct stat& info)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos || slash != folder.size() || path.compare (0, slash, folder) != 0)
    {
        // The first file of another folder is looked at by its whole path.
        close();
        folder.assign (path, 0, slash == std::string::npos ? 0 : slash);
        return ::lstat (path.c_str(), &info);
    }

    if (! std::exchange (openTried, true))
        descriptor = ::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

    return descriptor >= 0 ? ::fstatat (descriptor, path.c_str() + slash + 1, &info, AT_SYMLINK_NOFOLLOW)
                           : ::lstat (path.c_str(), &info);
}

//==============================================================================
void ProductManager::resetPathVariables()
{
    const juce::ScopedLock sl (pathLock);
    pathVariables.clear();
    pathVariables["$tmp$"] = Solvi::Paths::tempFolder().getFullPathName();
    pathVariables["$app$"] = Solvi::Paths::commonAppData().getFullPathName();
}

void ProductManager::setPathVariable (const juce::String& family, const juce::String& folder)
{
    const juce::ScopedLock sl (pathLock);
    pathVariables[tokenOf (family)] = folder;
}

juce::String ProductManager::expandPath (const juce::String& path, PathLooks* looks) const
{
    if (! path.containsChar ('$'))
        return path;

    auto result = path;
    juce::String leadingFolder;
    {
        const juce::ScopedLock sl (pathLock);
        for (const auto& [token, folder] : pathVariables)
        {
            if (path.startsWith (token))
                leadingFolder = folder;
            result = result.replace (token, folder);
        }
    }

    if (result.containsChar ('$'))
        return {};

    if (leadingFolder.isNotEmpty() && result != leadingFolder
        && ! isStrictlyInside (result.toStdString(), leadingFolder.toStdString(), looks))
    {
        log ("Refused path outside its folder: " + path, Solvi::logError);
        return {};
    }

    return result;
}

juce::File ProductManager::resolveServerPath (const juce::String& path, PathLooks* looks) const
{
    if (looks != nullptr)
        looks->last = {};

    if (! path.startsWithChar ('$'))
    {
        log ("Refused path outside its folder: " + path, Solvi::logError);
        return {};
    }

    // The common path, one variable and plain parts below it, goes straight to the check
    // of what lies on the way; it ends as the text passes below would.
    const auto tokenEnd = path.indexOfChar (1, '$');
    const auto rest = path.substring (tokenEnd + 1);
    if (tokenEnd > 0 && ! rest.containsChar ('$'))
    {
        juce::String folder;
        {
            const juce::ScopedLock sl (pathLock);
            if (const auto it = pathVariables.find (path.substring (0, tokenEnd + 1)); it != pathVariables.end())
                folder = it->second;
        }

        const auto base = folder.toStdString();
        const auto expanded = base + rest.toStdString();
        if (! folder.containsChar ('$') && rest.length() > 1 && isPlainAbsolute (base) && isPlainAbsolute (expanded))
        {
            // Already in the form File would give it: taken as it is.
            if (isStrictlyInside (expanded, base, looks))
                return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (expanded.data(), (int) expanded.size()));

            log ("Refused path outside its folder: " + path, Solvi::logError);
            return {};
        }
    }

    // Expanding checks that the path lies strictly inside its variable's folder, once
    // links are followed, unless it names that folder itself, which is no file either.
    // The path that was checked is the one handed on, so no reading of the text can
    // differ between the check and the use.
    const auto expanded = expandPath (path, looks);
    if (expanded.isEmpty() || ! expanded.startsWithChar ('/'))
        return {};

    const auto folder = expandPath (path.upToFirstOccurrenceOf ("$", true, false)
                                    + path.fromFirstOccurrenceOf ("$", false, false).upToFirstOccurrenceOf ("$", true, false));
    if (expanded == folder)
    {
        log ("Refused path outside its folder: " + path, Solvi::logError);
        return {};
    }

    return juce::File (lexicallyNormal (expanded));
}

juce::String ProductManager::getLibraryFolder (const juce::String& family) const
{
    const juce::ScopedLock sl (pathLock);
    const auto it = pathVariables.find (tokenOf (family));
    return it != pathVariables.end() ? it->second : juce::String();
}

juce::String ProductManager::getStoredLibraryFolder (const juce::String& family) const
{
    return Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get ("/library_folder", juce::String());
}

juce::File ProductManager::getVst2Folder() const
{
    const juce::ScopedLock sl (pathLock);
    return juce::File (vst2Folder);
}

juce::File ProductManager::getUserFolder() const
{
    const juce::ScopedLock sl (pathLock);
    return juce::File (userFolder);
}

//==============================================================================
bool ProductManager::registerFamily (const juce::String& family)
{
    // The name becomes folder and plug-in file names.
    if (! product::isPlainFamilyName (family))
        return false;

    families.add (family);
    families.sort (false);

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));

    const auto expectedUserFolder = getUserFolder().getChildFile (family.toLowerCase());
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
        setPathVariable (family, library);
        if (family == "Zorvan")
            generalPool.addJob (new CleanupZorvanContentJob (expandPath (tokenOf (family)) + "/Presets/"), true);
    }

    notifyListeners ([&family] (Listener& l) { l.familyAdded (family); });
    return true;
}

juce::String ProductManager::chooseDefaultLibraryFolder (const juce::String& family, const juce::StringArray& siblingFolders,
                                                         const std::vector<std::pair<juce::File, juce::int64>>& roots)
{
    for (const auto& sibling : siblingFolders)
        if (juce::File::isAbsolutePath (sibling) && juce::File (sibling).isDirectory())
            return juce::File (sibling).getParentDirectory().getChildFile (family + " library").getFullPathName();

    if (roots.empty())
        return {};

    auto sorted = roots;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });
    return sorted.front().first.getChildFile ("Solvi").getChildFile (family + " library").getFullPathName();
}

juce::String ProductManager::defaultLibraryFolder (const juce::String& family, bool preferSiblings) const
{
    juce::StringArray siblings;
    if (preferSiblings)
        for (const auto& other : families)
            if (other != family)
                siblings.add (getStoredLibraryFolder (other));

    std::vector<std::pair<juce::File, juce::int64>> roots;
    for (const auto& [root, label] : Solvi::getDrives())
        roots.emplace_back (juce::File (root), juce::File (root).getBytesFreeOnVolume());

    return chooseDefaultLibraryFolder (family, siblings, roots);
}

void ProductManager::setLibraryFolder (const juce::String& family, const juce::String& folder, bool create)
{
    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
    familySettings.set ("/library_folder", juce::File::isAbsolutePath (folder) ? juce::File (folder).getFullPathName() : folder);
    familySettings.save();

    if (family == "Zorvan")
    {
        Solvi::JsonFile registry (registryFile());
        registry.set (legacyContentPathKey, folder);
        registry.save();
    }

    setPathVariable (family, folder);

    if (create)
        createLibraryFolders (false);

    for (const auto id : productIds)
        if (products.at (id)->family.equalsIgnoreCase (family))
            verifyProduct (id, true, true);

    if (readingCatalog)
        firstRunsAfterReading.addIfNotAlreadyThere (family);
    else
        queueFirstRun (family);

    // Their targets may lie in the new folder.
    for (const auto& [target, url] : autoDownloads)
        runAutoDownload (target, url);

    notifyListeners ([] (Listener& l) { l.foldersChanged(); });
}

bool ProductManager::isUsableLibraryFolder (const juce::File& folder)
{
    if (! Solvi::isFolderWritable (folder))
        return false;

    for (const auto* name : { "NKS", "Presets", "Samples", "Skins" })
    {
        const auto sub = folder.getChildFile (name);
        if (sub.isDirectory())
        {
            if (! Solvi::isFolderWritable (sub))
                return false;
            continue;
        }

        const auto usable = sub.createDirectory() && Solvi::isFolderWritable (sub);
        sub.deleteRecursively();
        if (! usable)
            return false;
    }

    return true;
}

bool ProductManager::createLibraryFolders (bool quiet)
{
    Solvi::ElevatedFileOperation operation;
    bool elevationNeeded = false;

    for (const auto& family : families)
    {
        const auto folder = getLibraryFolder (family);
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || ! Solvi::isDrivePresent (juce::File (folder)))
            continue;

        juce::File (folder).createDirectory();
        if (! juce::File (folder).isDirectory() || ! isUsableLibraryFolder (juce::File (folder)))
        {
            log ("Requesting admin access to create " + folder, Solvi::logWarning);
            operation.addCreateDirectory (folder);
            elevationNeeded = true;
        }
    }

    if (! elevationNeeded || quiet)
        return true;

    operation.execute (true);
    notifyListeners ([] (Listener& l) { l.foldersChanged(); });

    std::map<juce::String, juce::String> variables;
    {
        const juce::ScopedLock sl (pathLock);
        variables = pathVariables;
    }

    for (const auto& [token, folder] : variables)
    {
        if (! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
        {
            sendError ("Library folder not found: \n" + folder);
            return false;
        }
        if (! isUsableLibraryFolder (juce::File (folder)))
        {
            sendError ("No write access to library folder: \n" + folder);
            return false;
        }
    }

    return true;
}

bool ProductManager::verifyContentFolders()
{
    Solvi::ElevatedFileOperation operation;
    bool missing = false;

    std::map<juce::String, juce::String> variables;
    {
        const juce::ScopedLock sl (pathLock);
        variables = pathVariables;
    }

    for (const auto& [token, folder] : variables)
    {
        const auto file = juce::File::isAbsolutePath (folder) ? juce::File (folder) : juce::File();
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
        generalPool.addJob (new VerifyContentFolderJob (*this, operation), true);

    return ! missing;
}

void ProductManager::moveContentFolder (const juce::String& family, const juce::String& destination)
{
    const juce::File target (destination);

    if (! isUsableLibraryFolder (target))
    {
        log ("Requesting admin access to move content", Solvi::logWarning);
        Solvi::ElevatedFileOperation operation;
        operation.addCreateDirectory (destination);
        operation.execute (true);
        notifyListeners ([] (Listener& l) { l.foldersChanged(); });

        if (! isUsableLibraryFolder (target))
        {
            sendError (target.isDirectory() ? "No write access to library folder: \n" + destination
                                            : "Library folder not found: \n" + destination);
            return;
        }
    }

    generalPool.addJob (new MoveContentFolderJob (*this, family, target), true);
}

void ProductManager::setVst2Folder (const juce::String& folder, bool moveExisting)
{
    if (moveExisting)
    {
        Solvi::ElevatedFileOperation operation;
        for (const auto& family : families)
        {
            const auto name = pluginBaseName (family) + ".so";
            const auto source = getVst2Folder().getChildFile (name);
            const auto target = juce::File (folder).getChildFile (name);
            if (source.existsAsFile() && ! target.exists())
                operation.addMove (source.getFullPathName(), target.getFullPathName());
        }

        log ("Requesting admin access to move vst2 plugin", Solvi::logWarning);
        operation.execute (true);
        notifyListeners ([] (Listener& l) { l.foldersChanged(); });
    }

    {
        const juce::ScopedLock sl (pathLock);
        vst2Folder = folder;
    }

    log ("VST2 path: " + folder, Solvi::logInfo);
    notifyListeners ([] (Listener& l) { l.foldersChanged(); });
}

void ProductManager::setUserFolder (const juce::String& folder, bool moveContent)
{
    log ("User folder: " + folder, Solvi::logInfo);
    {
        const juce::ScopedLock sl (pathLock);
        userFolder = folder;
    }

    for (const auto& family : families)
    {
        Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
        const auto oldPath = familySettings.get ("/user_folder", juce::String());
        const auto newFolder = juce::File (folder).getChildFile (family.toLowerCase());

        if (oldPath == newFolder.getFullPathName())
            continue;

        if (moveContent && juce::File::isAbsolutePath (oldPath) && juce::File (oldPath).isDirectory())
        {
            const juce::File oldFolder (oldPath);
            mergeFolderInto (oldFolder, newFolder);

            const auto clean = [] (const juce::File& f)
            {
                f.getChildFile (".DS_Store").deleteFile();
                f.getChildFile ("thumbs.db").deleteFile();
                if (f.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
                    f.deleteFile();
            };

            const auto parent = oldFolder.getParentDirectory();
            auto below = parent.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no);
            std::sort (below.begin(), below.end(), [] (const juce::File& a, const juce::File& b)
                       { return a.getFullPathName().length() > b.getFullPathName().length(); });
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
    for (const auto& family : families)
    {
        const auto folder = getStoredLibraryFolder (family);
        if (! juce::File::isAbsolutePath (folder) || ! Solvi::isDrivePresent (juce::File (folder)))
            missing.add (family);
    }
    return { missing.isEmpty(), missing };
}

void ProductManager::startFirstRunOrAutoUpdates()
{
    bool firstRunQueued = false;
    for (const auto& family : families)
        if (! isDeepVerified (family))
        {
            queueFirstRun (family);
            firstRunQueued = true;
        }

    if (! firstRunQueued && autoUpdate && firstRunJobsRunning == 0)
        generalPool.addJob (new TriggerAutoUpdatesJob (*this), true);
}

void ProductManager::queueFirstRun (const juce::String& family)
{
    ++firstRunJobsRunning;
    generalPool.addJob (new FirstRunJob (*this, family), true);
}

bool ProductManager::isDeepVerified (const juce::String& family) const
{
    if (Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get ("/deep_verified", false))
        return true;

    const auto it = deepVerified.find (family);
    return it != deepVerified.end() && it->second;
}

void ProductManager::setDeepVerified (const juce::String& family)
{
    const juce::MessageManagerLock lock (juce::ThreadPoolJob::getCurrentThreadPoolJob());
    if (! lock.lockWasGained())
        return;

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
    familySettings.set ("/deep_verified", true);
    deepVerified[family] = true;
    if (! familySettings.save())
        log ("Failed to save: " + familySettings.getFile().getFullPathName(), Solvi::logError);
}

