// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/PathCheckCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

// Reaches successive files of one folder by name through a held descriptor. A folder's first file,
// or one whose folder could not be opened, goes by its whole path.
PathCheckCache::OpenFolder::~OpenFolder()
{
    close();
}

void PathCheckCache::OpenFolder::close()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
    openTried = false;
}

int PathCheckCache::OpenFolder::folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    // With folder "/a/b", "/a/b/c" matches (last slash at 4), while "/a/b/c/d" does not (at 6).
    if (slash == std::string::npos || slash != folder.size() || path.compare (0, slash, folder) != 0)
    {
        // The first file of another folder is reached by its whole path.
        close();
        folder.assign (path, 0, slash == std::string::npos ? 0 : slash);
        return -1;
    }

    // Tried once per folder: after a failure the descriptor stays -1 for its later files.
    if (! std::exchange (openTried, true))
        descriptor = ::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return descriptor;
}

int PathCheckCache::OpenFolder::linkStatus (const std::string& path, struct stat& info)
{
    const auto at = folderOf (path);
    // Skipping the folder and its slash leaves the bare name.
    return at >= 0 ? ::fstatat (at, path.c_str() + folder.size() + 1, &info, AT_SYMLINK_NOFOLLOW) : ::lstat (path.c_str(), &info);
}

int PathCheckCache::OpenFolder::openFile (const std::string& path, int flags)
{
    const auto at = folderOf (path);
    return at >= 0 ? ::openat (at, path.c_str() + folder.size() + 1, flags) : ::open (path.c_str(), flags);
}
