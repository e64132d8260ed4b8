// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/LogFileRotation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace Solvi
{
namespace
{
    /** Birth time in nanoseconds where the file system records it, else the last
        status change, which for a log file written once is its creation. */
    juce::int64 creationNanoseconds (const juce::File& file)
    {
        struct statx info {};

        if (statx (AT_FDCWD, file.getFullPathName().toRawUTF8(), 0, STATX_BTIME | STATX_CTIME, &info) != 0)
            return 0;

        const auto& t = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime;
        return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec;
    }
} // namespace

juce::Array<juce::File> filesByCreationTime (const juce::File& folder, bool recursive)
{
    struct Timed
    {
        juce::int64 created;
        juce::File file;
    };

    std::vector<Timed> timed;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles))
        timed.push_back ({ creationNanoseconds (entry.getFile()), entry.getFile() });

    std::sort (timed.begin(), timed.end(), [] (const Timed& a, const Timed& b)
    {
        if (a.created != b.created)
            return a.created < b.created;

        return a.file.getFullPathName() < b.file.getFullPathName();
    });

    juce::Array<juce::File> files;
    for (const auto& t : timed)
        files.add (t.file);

    return files;
}

void deleteOldestFiles (const juce::File& folder, int keep)
{
    auto files = filesByCreationTime (folder, true);

    for (int i = 0; i < files.size() - juce::jmax (0, keep); ++i)
        files.getReference (i).deleteFile();
}

juce::String logFileNameFor (juce::Time time)
{
    // The framework's compact form is exactly the wanted one: 20241211T221530.123+0100,
    // with "Z" for a zero offset.
    return time.toISO8601 (false) + ".txt";
}
} // namespace Solvi
