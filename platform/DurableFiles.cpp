// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DurableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace Solvi
{
namespace
{
    // Makes written files survive a power cut, in two ways. For many files, folders are noted with
    // add and syncAll then flushes each file system once. For a single file, replaceFileDurably
    // writes a temporary file, flushes it, renames it over the target and flushes the folder.
    int openFolder (const juce::String& folder)
    {
        return ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    // write may take fewer bytes than asked: if 4 of 10 go out, the next round sends 6 from offset
    // 4. An interrupted call is repeated, and a result of zero counts as failure so the loop
    // cannot spin.
    bool writeAll (int fd, const char* data, size_t size)
    {
        for (size_t done = 0; done < size;)
        {
            const auto written = ::write (fd, data + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += (size_t) written;
        }
        return true;
    }
} // namespace

void FileSystemsToSync::add (const juce::File& folder)
{
    struct stat info {};
    // Keyed by device: further folders on the same file system add nothing.
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
        folders.emplace (info.st_dev, folder.getFullPathName());
}

bool FileSystemsToSync::syncAll (juce::String& problem)
{
    bool ok = true;
    for (const auto& [device, folder] : folders)
    {
        const auto fd = openFolder (folder);
        if (fd < 0 || ::syncfs (fd) != 0)
        {
            // Read before close can change errno. The loop goes on, so the last failure is the one
            // reported.
            problem = juce::String (std::strerror (errno)) + " (" + folder + ")";
            ok = false;
        }
        if (fd >= 0)
            ::close (fd);
    }
    // Forgotten after a failure too, so a repeated call has nothing left to flush.
    folders.clear();
    return ok;
}

bool replaceFileDurably (const juce::File& file, const void* data, size_t size)
{
    static std::atomic<unsigned> counter { 0 };
    const auto folder = file.getParentDirectory().getFullPathName();
    // In the target's folder because rename cannot cross file systems. Process id and counter keep
    // concurrent writers apart.
    const auto temporary = folder + "/." + file.getFileName() + "." + juce::String (::getpid()) + "."
                           + juce::String (counter++) + ".tmp";

    const auto fd = ::open (temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    // Flushed before the rename, or the new name could reach the disk ahead of its bytes.
    const auto written = writeAll (fd, static_cast<const char*> (data), size) && ::fsync (fd) == 0;
    // close comes first so that it runs even after a failed write.
    if (! (::close (fd) == 0 && written) || std::rename (temporary.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.toRawUTF8());
        return false;
    }

    const auto folderFd = openFolder (folder);
    const auto folderSynced = folderFd >= 0 && ::fsync (folderFd) == 0;
    if (folderFd >= 0)
        ::close (folderFd);
    // On false here the new content is already in place, but the rename may not outlast a power
    // cut.
    return folderSynced;
}
} // namespace Solvi
