// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/linux/MountTable.h"

#include <sys/statvfs.h>

namespace Solvi
{
namespace
{
    // Smaller volumes are card readers and sticks, not places for a sound library.
    constexpr juce::uint64 minimumDriveBytes = 3000000000ull;

    VolumeInfo describeVolume (const juce::File& mountPoint)
    {
        VolumeInfo info;
        struct statvfs volume {};

        if (statvfs (mountPoint.getFullPathName().toRawUTF8(), &volume) == 0)
            info.totalBytes = (juce::uint64) volume.f_blocks * (juce::uint64) volume.f_frsize;

        info.writable = getAccessMask (mountPoint.getFullPathName()) == 15;
        return info;
    }

    juce::Array<ContentRoot> contentRoots (juce::uint64 minimumBytes)
    {
        const auto mounts = MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString());
        const auto labels = MountTable::readLabels (juce::File ("/dev/disk/by-label"));
        return MountTable::contentRoots (Paths::home(), mounts, labels, describeVolume, minimumBytes);
    }
} // namespace

int getDriveCount()
{
    return contentRoots (0).size();
}

juce::Array<std::pair<juce::String, juce::String>> getDrives()
{
    juce::Array<std::pair<juce::String, juce::String>> drives;

    for (const auto& root : contentRoots (minimumDriveBytes))
        drives.add ({ root.root.getFullPathName(), root.label });

    return drives;
}

bool isDrivePresent (const juce::File& folder)
{
    return MountTable::isDrivePresent (folder, Paths::home(),
                                       MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString()),
                                       [] (const juce::File& f) { return f.isDirectory(); });
}
} // namespace Solvi
