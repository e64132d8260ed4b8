// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/FileCheck.h"

#include "diagnostics/Logging.h"
#include "products/ContentChecksums.h"
#include "products/ContentFolders.h"
#include "products/PartFiles.h"
#include "products/PluginLocations.h"
#include "products/ProgressReports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <set>
#include <string_view>
#include <system_error>

using Solvi::log;

namespace
{
/** A quick check allows this much difference between the file's date and the list's. */
constexpr juce::int64 dateToleranceMs = 3000;

/** Removes the part files beside these files. A folder that holds many of them is read
    once and only the parts found there are removed: looking up a name that is not there
    costs as much as removing one that is, and after a download none is. */
void removePartsBeside (const std::vector<juce::File>& files)
{
    // Files of one folder mostly follow one another in a product's list; each such run is
    // taken as one group (a folder met again later is simply read again).
    for (size_t first = 0; first < files.size();)
    {
        const auto folder = files[first].getParentDirectory().getFullPathName();
        const auto inFolder = [&folder] (const juce::File& file)
        {
            const auto& path = file.getFullPathName();
            return path.lastIndexOfChar ('/') == folder.length() && path.startsWith (folder);
        };
        auto end = first + 1;
        while (end < files.size() && inFolder (files[end]))
            ++end;

        // Only names that can be parts are kept from a listing: usually there is none. A
        // folder that may not be listed still lets its parts be removed by name.
        std::set<std::string> parts;
        auto* directory = end - first >= 8 ? ::opendir (folder.toRawUTF8()) : nullptr;
        const auto readFolder = directory != nullptr;
        if (readFolder)
        {
            while (const auto* entry = ::readdir (directory))
            {
                const std::string_view name (entry->d_name);
                if (name.size() > 6 && name.front() == '.' && name.substr (name.size() - 5) == ".part")
                    parts.insert (std::string (name));
            }
            ::closedir (directory);
        }

        for (auto index = first; index < end && (! readFolder || ! parts.empty()); ++index)
        {
            const auto part = partPathFor (files[index]);
            if (! readFolder || parts.count (part.substr (part.rfind ('/') + 1)) > 0)
                ::unlink (part.c_str());
        }
        first = end;
    }
}
} // namespace

//==============================================================================
FileCheck::FileCheck (const ContentFolders& contentFolders, ProgressReports& progressReports)
    : folders (contentFolders), progress (progressReports)
{
}

void FileCheck::setContentDamaged (int id, const juce::String& path, bool damaged)
{
    const juce::ScopedLock sl (damagedLock);
    if (damaged)
        damagedFiles[id].insert (path);
    else if (const auto it = damagedFiles.find (id); it != damagedFiles.end())
        it->second.erase (path);
}

bool FileCheck::isContentDamaged (int id, const juce::String& path) const
{
    const juce::ScopedLock sl (damagedLock);
    const auto it = damagedFiles.find (id);
    return it != damagedFiles.end() && it->second.count (path) > 0;
}

//==============================================================================
FileCheck::Result FileCheck::check (product::Instance& product, bool contentCheck, bool quiet, const std::function<bool()>& shouldStop)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    Result result;
    product.verifyProgress = 0;

    // Each path is resolved (and checked) once, and each folder above it checked once: for
    // thousands of files that is most of the time a quick check takes. The status call
    // that checked a path's folders often saw its file too; that status then answers for
    // it. Most of that time is the system's answers about the disk, which a second core
    // gives as fast: a long list is resolved in two halves at once.
    const auto count = product.files.size();
    std::vector<juce::File> targets (count);
    std::vector<PathCheckCache::FileStatus> fileStatuses (count);
    const auto resolve = [this, &product, &targets, &fileStatuses] (size_t from, size_t to)
    {
        PathCheckCache cache;
        for (auto index = from; index < to; ++index)
        {
            targets[index] = folders.resolveServerPath (product.files[index].path, &cache);
            fileStatuses[index] = cache.lastFile;
        }
    };

    auto half = count >= 1000 ? count / 2 : count;
    std::future<void> secondHalf;
    if (half < count)
    {
        try
        {
            secondHalf = std::async (std::launch::async, resolve, half, count);
        }
        catch (const std::system_error&)
        {
            half = count; // no thread to spare: all of it here
        }
    }
    resolve (0, half);
    if (secondHalf.valid())
        secondHalf.get();

    if (! product.inDevelopment)
    {
        juce::File sampleFolder;
        for (const auto& target : targets)
            if (target.getFullPathName().endsWithIgnoreCase ("zvs"))
            {
                sampleFolder = target.getParentDirectory();
                break;
            }

        if (sampleFolder.isDirectory())
        {
            // A part an interrupted download left is no stray: it is continued later.
            std::set<juce::String> listed;
            for (const auto& target : targets)
                if (target != juce::File())
                {
                    listed.insert (target.getFullPathName());
                    listed.insert (partFileFor (target).getFullPathName());
                }

            for (const auto& stray : sampleFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
                if (listed.count (stray.getFullPathName()) == 0)
                    stray.deleteFile();
        }
    }

    enum Counter
    {
        missing,
        sizeMismatch,
        dateMismatch,
        readFailure,
        contentMismatch,
        dateNotSettable,
        counterCount
    };
    int counters[counterCount] = {};
    static const char* const labels[counterCount] = { "Files missing", "Size mismatch", "Date mismatch",
                                                      "File content read failed", "Content mismatch", "Date set failed" };

    // Each file's status, where resolving its path did not give it: one stat answers
    // whether it is there, its size and its date.
    for (size_t index = 0; index < count; ++index)
    {
        auto& status = fileStatuses[index];
        if (status.kind == PathCheckCache::FileStatus::notChecked && targets[index] != juce::File()
            && ! product::isInstaller (product.files[index].path))
        {
            struct stat info {};
            status = ::stat (targets[index].getFullPathName().toRawUTF8(), &info) == 0
                       ? PathCheckCache::FileStatus { PathCheckCache::FileStatus::present, S_ISREG (info.st_mode), (juce::int64) info.st_size,
                                                      (juce::int64) info.st_mtime }
                       : PathCheckCache::FileStatus { PathCheckCache::FileStatus::absent };
        }
    }

    // The content of every file whose size is right is summed ahead of the walk below.
    const auto hasRightSize = [&] (size_t index)
    {
        const auto& status = fileStatuses[index];
        return ! product::isInstaller (product.files[index].path) && status.kind == PathCheckCache::FileStatus::present
            && status.regular && status.size == product.files[index].size;
    };
    std::vector<size_t> checksumIndex;
    std::unique_ptr<ContentChecksums> checksums;
    if (contentCheck)
    {
        std::vector<ContentChecksums::File> summed;
        checksumIndex.resize (count);
        for (size_t index = 0; index < count; ++index)
            if (hasRightSize (index))
            {
                checksumIndex[index] = summed.size();
                summed.push_back ({ targets[index].getFullPathName().toStdString(), product.files[index].size });
            }
        checksums = std::make_unique<ContentChecksums> (std::move (summed));
    }

    std::vector<juce::File> rightFiles;
    juce::int64 done = 0;

    for (size_t index = 0; index < product.files.size(); ++index)
    {
        auto& file = product.files[index];
        if (shouldStop())
            break;

        bool correct = false;

        if (product::isInstaller (file.path))
        {
            const auto state = pluginInstallState (product, folders.getVst2Folder());
            if (state == PluginInstallState::inVersion)
            {
                correct = true;
                result.presentBytes += file.size;
                ++result.correctFiles;
            }
            else if (state == PluginInstallState::otherVersion)
            {
                ++result.brokenFiles;
                ++counters[sizeMismatch];
            }
            else
            {
                ++counters[missing];
            }
        }
        else
        {
            const auto& target = targets[index];
            const auto& status = fileStatuses[index];

            if (status.kind != PathCheckCache::FileStatus::present || ! status.regular)
            {
                ++counters[missing];
            }
            else
            {
                file.localSize = status.size;

                if (file.localSize != file.size)
                {
                    ++counters[sizeMismatch];
                    ++result.brokenFiles;
                }
                else
                {
                    const auto fileTime = status.modifiedSeconds * 1000;
                    const auto dateOff = file.modificationTime != 0 && std::abs (file.modificationTime - fileTime) >= dateToleranceMs;

                    if (contentCheck)
                    {
                        const auto crc = checksums->get (checksumIndex[index]);
                        if (! crc)
                        {
                            ++counters[readFailure];
                            ++result.brokenFiles;
                        }
                        else if (*crc != file.checksum)
                        {
                            ++counters[contentMismatch];
                            ++result.brokenFiles;
                            setContentDamaged (product.id, file.path, true);
                        }
                        else
                        {
                            setContentDamaged (product.id, file.path, false);
                            if (dateOff && ! target.setLastModificationTime (juce::Time (file.modificationTime)))
                                ++counters[dateNotSettable];
                            correct = true;
                        }
                    }
                    else if (dateOff)
                    {
                        ++counters[dateMismatch];
                        ++result.brokenFiles;
                    }
                    else
                    {
                        correct = ! isContentDamaged (product.id, file.path);
                        if (! correct)
                            ++result.brokenFiles;
                    }

                    if (correct)
                    {
                        rightFiles.push_back (target);
                        result.presentBytes += file.localSize;
                        ++result.correctFiles;
                    }
                }
            }
        }

        file.ok = correct;
        done += file.size;
        const auto fraction = product.totalSize > 0 ? juce::jmin (1.0, (double) done / (double) product.totalSize) : 1.0;

        if (! quiet)
        {
            progress.checkProgressed (product, fraction);

            // A deep check moves its progress bar visibly instead of flashing through.
            if (contentCheck)
            {
                const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
                if (elapsed < fraction)
                    juce::Thread::sleep ((int) ((fraction - elapsed) * 1000.0));
            }
        }
    }

    // A part an interrupted download left is kept to be continued, unless the file it was
    // for is already right. This product's own download never runs beside its check.
    removePartsBeside (rightFiles);

    for (int i = 0; i < counterCount; ++i)
        if (counters[i] > 0)
            log (product.name + ": " + labels[i] + ": " + juce::String (counters[i]), Solvi::logError);

    return result;
}
