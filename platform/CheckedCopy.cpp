// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CheckedCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace Solvi
{
namespace
{
    using FolderId = std::pair<dev_t, ino_t>;

    // The result is false in every case, so a caller can record the reason and fail in one
    // expression. The reason comes from errno, which still has to hold the error of the call that
    // failed.
    bool failed (juce::String& problem, const char* what, const juce::File& file)
    {
        problem = juce::String (what) + " " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return false;
    }

    // A write may take fewer bytes than it was given, so the loop carries on from where the last
    // one stopped: of 1048576 bytes with 300000 written, 748576 remain for the next round. A size
    // of zero succeeds without writing.
    bool writeAll (int fd, const char* data, ssize_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, (size_t) size);
            if (written < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too: it makes no progress, and the loop would never end.
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    }

    bool copyFile (const juce::File& source, const juce::File& target, juce::String& problem)
    {
        const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (in < 0 || ::fstat (in, &info) != 0)
        {
            // The message is built before the close, which could replace errno.
            const auto result = failed (problem, "Cannot read", source);
            if (in >= 0)
                ::close (in);
            return result;
        }

        // O_EXCL refuses a target that already exists, so nothing is overwritten and the unlink
        // further down can only remove a file created here. Of the source's mode, only the
        // permission bits are passed on.
        const int out = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
        if (out < 0)
        {
            ::close (in);
            return failed (problem, "Cannot create", target);
        }

        bool ok = true;
        std::vector<char> buffer ((size_t) 1 << 20);
        for (;;)
        {
            const auto got = ::read (in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = failed (problem, "Cannot read", source);
                break;
            }
            if (got == 0)
                break;
            if (! writeAll (out, buffer.data(), got))
            {
                ok = failed (problem, "Cannot write", target);
                break;
            }
        }

        // The times are set after the last write, since each write would move the modification
        // time to now.
        const struct timespec times[2] { info.st_atim, info.st_mtim };
        if (ok && ::futimens (out, times) != 0)
            ok = failed (problem, "Cannot date", target);

        // Some file systems report a full disk only when the file is closed.
        if (::close (out) != 0 && ok)
            ok = failed (problem, "Cannot write", target);

        ::close (in);

        if (! ok)
            ::unlink (target.getFullPathName().toRawUTF8());

        return ok;
    }

    // The set `above` holds the folders from the top down to the current one, not all those
    // visited. A folder reached twice side by side is therefore copied twice, while one that
    // contains itself through a link ends the descent.
    bool copyTree (const juce::File& source, const juce::File& target, std::set<FolderId>& above, juce::String& problem)
    {
        struct stat info {};
        if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0)
            return failed (problem, "Cannot read", source);

        if (! S_ISDIR (info.st_mode))
            return copyFile (source, target, problem);

        const FolderId id { info.st_dev, info.st_ino };
        if (above.count (id) > 0)
            return true;

        // An existing folder is merged into; an existing file of that name is an error.
        if (::mkdir (target.getFullPathName().toRawUTF8(), 0777) != 0 && (errno != EEXIST || ! target.isDirectory()))
            return failed (problem, "Cannot create", target);

        above.insert (id);
        // The listing covers one level, and the recursion does the rest. The first failure stops
        // the copy, and files already finished stay in the target.
        for (const auto& child : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::yes))
            if (! copyTree (child, target.getChildFile (child.getFileName()), above, problem))
                return false;
        above.erase (id);
        return true;
    }
} // namespace

bool copyChecked (const juce::File& source, const juce::File& target, juce::String& problem)
{
    std::set<FolderId> above;
    return copyTree (source, target, above, problem);
}
} // namespace Solvi
