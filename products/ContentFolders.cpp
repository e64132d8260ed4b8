// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ContentFolders.h"

#include "diagnostics/Logging.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "settings/JsonFile.h"

#include <filesystem>

#include <sys/stat.h>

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
    What `cache` knows of the folders above the target is used and added to, and its
    last file status describes the target's own file when that was checked. */
bool isStrictlyInside (const std::string& target, const std::string& folder, PathCheckCache* cache)
{
    using FileStatus = PathCheckCache::FileStatus;
    if (cache != nullptr)
        cache->lastFile = {};

    namespace fs = std::filesystem;
    // The target's parts below the folder: where each ends in `path`, which starts with
    // `base`.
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
        if (isFolder && cache != nullptr)
        {
            if (cache->plainFolders.count (walked) > 0)
                continue;
            if (cache->missingFolders.count (walked) > 0)
            {
                cache->lastFile.kind = FileStatus::folderAbsent;
                return true;
            }
        }

        struct stat info {};
        const auto status = ! isFolder && cache != nullptr ? cache->openFolder.linkStatus (walked, info) : ::lstat (walked.c_str(), &info);
        if (status != 0)
        {
            if (cache != nullptr && errno == ENOENT)
            {
                if (isFolder)
                    cache->missingFolders.insert (walked);
                cache->lastFile.kind = isFolder ? FileStatus::folderAbsent : FileStatus::absent;
            }
            return true;
        }

        if (isFolder && cache != nullptr && S_ISDIR (info.st_mode))
            cache->plainFolders.insert (walked);

        if (! isFolder && cache != nullptr && ! S_ISLNK (info.st_mode))
            cache->lastFile = { FileStatus::present, S_ISREG (info.st_mode), (juce::int64) info.st_size, (juce::int64) info.st_mtime };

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

juce::String tokenOf (const juce::String& family)
{
    return "$" + family.toLowerCase() + "$";
}
} // namespace

//==============================================================================
ContentFolders::ContentFolders()
    : vst2Folder (Solvi::Paths::defaultVst2Folder().getFullPathName()),
      userFolder (Solvi::Paths::defaultUserContentFolder().getFullPathName())
{
    resetPathVariables();
}

std::map<juce::String, juce::String> ContentFolders::getPathVariables() const
{
    const juce::ScopedLock sl (lock);
    return pathVariables;
}

//==============================================================================
void ContentFolders::resetPathVariables()
{
    const juce::ScopedLock sl (lock);
    pathVariables.clear();
    pathVariables["$tmp$"] = Solvi::Paths::tempFolder().getFullPathName();
    pathVariables["$app$"] = Solvi::Paths::commonAppData().getFullPathName();
}

void ContentFolders::setPathVariable (const juce::String& family, const juce::String& folder)
{
    const juce::ScopedLock sl (lock);
    pathVariables[tokenOf (family)] = folder;
}

juce::String ContentFolders::expandPath (const juce::String& path, PathCheckCache* cache) const
{
    if (! path.containsChar ('$'))
        return path;

    auto result = path;
    juce::String leadingFolder;
    bool leadingVariable = false;
    {
        const juce::ScopedLock sl (lock);
        for (const auto& [token, folder] : pathVariables)
        {
            if (path.startsWith (token))
            {
                leadingFolder = folder;
                leadingVariable = true;
            }
            result = result.replace (token, folder);
        }
    }

    if (result.containsChar ('$'))
        return {};

    // A variable without a folder would leave the rest of the path standing alone: "/x".
    if (leadingVariable && leadingFolder.isEmpty())
    {
        log ("Refused path of a variable without a folder: " + path, Solvi::logError);
        return {};
    }

    if (leadingFolder.isNotEmpty() && result != leadingFolder
        && ! isStrictlyInside (result.toStdString(), leadingFolder.toStdString(), cache))
    {
        log ("Refused path outside its folder: " + path, Solvi::logError);
        return {};
    }

    return result;
}

juce::File ContentFolders::resolveServerPath (const juce::String& path, PathCheckCache* cache) const
{
    if (cache != nullptr)
        cache->lastFile = {};

    if (! path.startsWithChar ('$'))
    {
        log ("Refused path outside its folder: " + path, Solvi::logError);
        return {};
    }

    // The common path, one variable and plain parts below it, goes straight to the check
    // of the folders above the file; it ends as the text passes below would.
    const auto tokenEnd = path.indexOfChar (1, '$');
    const auto rest = path.substring (tokenEnd + 1);
    if (tokenEnd > 0 && ! rest.containsChar ('$'))
    {
        juce::String folder;
        {
            const juce::ScopedLock sl (lock);
            if (const auto it = pathVariables.find (path.substring (0, tokenEnd + 1)); it != pathVariables.end())
                folder = it->second;
        }

        const auto base = folder.toStdString();
        const auto expanded = base + rest.toStdString();
        if (! folder.containsChar ('$') && rest.length() > 1 && isPlainAbsolute (base) && isPlainAbsolute (expanded))
        {
            // Already in the form File would give it: taken as it is.
            if (isStrictlyInside (expanded, base, cache))
                return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (expanded.data(), (int) expanded.size()));

            log ("Refused path outside its folder: " + path, Solvi::logError);
            return {};
        }
    }

    // Expanding checks that the path lies strictly inside its variable's folder, once
    // links are followed, unless it names that folder itself, which is no file either.
    // The path that was checked is the one handed on, so no reading of the text can
    // differ between the check and the use.
    const auto expanded = expandPath (path, cache);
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

juce::String ContentFolders::getLibraryFolder (const juce::String& family) const
{
    const juce::ScopedLock sl (lock);
    const auto it = pathVariables.find (tokenOf (family));
    return it != pathVariables.end() ? it->second : juce::String();
}

juce::String ContentFolders::getStoredLibraryFolder (const juce::String& family)
{
    return Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get ("/library_folder", juce::String());
}

juce::File ContentFolders::getVst2Folder() const
{
    const juce::ScopedLock sl (lock);
    return juce::File (vst2Folder);
}

juce::File ContentFolders::getUserFolder() const
{
    const juce::ScopedLock sl (lock);
    return juce::File (userFolder);
}

void ContentFolders::setVst2Folder (const juce::String& folder)
{
    const juce::ScopedLock sl (lock);
    vst2Folder = folder;
}

void ContentFolders::setUserFolder (const juce::String& folder)
{
    const juce::ScopedLock sl (lock);
    userFolder = folder;
}

//==============================================================================
juce::String ContentFolders::chooseDefaultLibraryFolder (const juce::String& family, const juce::StringArray& siblingFolders,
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

bool ContentFolders::isUsableLibraryFolder (const juce::File& folder)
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

        // Something that is no folder where the library needs one (a file, a broken link)
        // makes the folder unusable, and stays as it is.
        if (sub.exists() || sub.isSymbolicLink())
            return false;

        // Only the empty folder made here is removed again, never anything in it.
        const auto created = sub.createDirectory().wasOk() && sub.isDirectory();
        const auto usable = created && Solvi::isFolderWritable (sub);
        if (created)
            sub.deleteFile();
        if (! usable)
            return false;
    }

    return true;
}
