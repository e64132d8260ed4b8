// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafePath.h"

#include <sstream>

namespace Depot
{
namespace fs = std::filesystem;

// Builds a path under the folder segment by segment, then compares the real paths, since a
// symbolic link can lead out of a folder without any "..".
std::optional<fs::path> resolveInside (const fs::path& folder, const std::string& relativePath)
{
    if (relativePath.find ('\0') != std::string::npos || relativePath.find ('\\') != std::string::npos)
        return std::nullopt;

    fs::path candidate = folder;
    std::stringstream segments (relativePath);
    std::string segment;
    bool any = false;
    while (std::getline (segments, segment, '/'))
    {
        // Leading, doubled and trailing slashes vanish here: "/a//b/" names a/b.
        if (segment.empty())
            continue;
        if (segment == "." || segment == "..")
            return std::nullopt;
        candidate /= segment;
        any = true;
    }
    if (! any)
        return std::nullopt;

    std::error_code error;
    const auto realFolder = fs::canonical (folder, error);
    if (error)
        return std::nullopt;
    // canonical fails for a path that does not exist, so a missing file ends here too.
    const auto realFile = fs::canonical (candidate, error);
    if (error || ! fs::is_regular_file (realFile, error))
        return std::nullopt;

    // Component-wise prefix test: "/root2/x" is not inside "/root".
    auto f = realFolder.begin();
    auto p = realFile.begin();
    for (; f != realFolder.end(); ++f, ++p)
        if (p == realFile.end() || *f != *p)
            return std::nullopt;

    // The caller gets the resolved path, not a link that led to it.
    return realFile;
}
} // namespace Depot
