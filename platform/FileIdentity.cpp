// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileIdentity.h"

#include <filesystem>
#include <sys/stat.h>

namespace Solvi
{
// Compares places on disk by device and inode, and falls back on canonical paths when climbing
// from the inner path meets no match.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isSameOrInside (const juce::File& inner, const juce::File& outer)
{
    for (auto folder = inner;; folder = folder.getParentDirectory())
    {
        if (isSameFile (folder, outer))
            return true;

        if (folder.getParentDirectory() == folder)
            break;
    }

    namespace fs = std::filesystem;
    std::error_code innerError, outerError;
    // weakly_canonical also takes a path whose last parts do not exist yet, which stat cannot
    // match.
    const auto canonicalInner = fs::weakly_canonical (fs::path (inner.getFullPathName().toStdString()), innerError);
    const auto canonicalOuter = fs::weakly_canonical (fs::path (outer.getFullPathName().toStdString()), outerError);
    if (innerError || outerError)
        return false;

    // "/a/b/c" against "/a" gives "b/c", an equal path gives ".", and "/x" gives "../x", whose
    // first part shows that it lies outside.
    const auto relative = canonicalInner.lexically_relative (canonicalOuter);
    return ! relative.empty() && *relative.begin() != "..";
}
} // namespace Solvi
