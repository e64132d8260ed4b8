// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/Paths.h"
#include "platform/VolumeProbe.h"
#include "platform/linux/MountTable.h"

#include <algorithm>

namespace Solvi
{
namespace
{
    // Smaller volumes are card readers and sticks, not places for a sound library.
    constexpr juce::uint64 minimumDriveBytes = 3000000000ull;

    // Tells MountTable::contentRoots what it needs to know of a volume. One that does not answer
    // is given as zero bytes, with both flags false. The middle flag needs an access mask of
    // exactly 15, so a mask of 7 leaves it false.
    VolumeInfo describeVolume (const juce::File& mountPoint)
    {
        const auto facts = probeVolume (mountPoint);

        if (! facts.responding)
            return { 0, false, false };

        return { (juce::uint64) facts.totalBytes, facts.accessMask == 15, true };
    }

    // The mount table and labels are read afresh on each call, so a drive mounted since the last
    // call is seen without any cache to refresh.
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

// Two lists are filled and then joined, which puts the drives that answer first and keeps the
// order of contentRoots within each group.
juce::Array<DriveChoice> getDriveChoices()
{
    juce::Array<DriveChoice> offered, notResponding;

    for (const auto& root : contentRoots (minimumDriveBytes))
    {
        // Measured again: the home folder's volume is not probed to be chosen.
        const auto facts = root.responding ? probeVolume (root.root) : VolumeFacts {};
        // The answer of this probe decides, so a drive that responded a moment ago but is silent
        // now goes to the second list.
        const DriveChoice choice { root.root.getFullPathName(), root.label, facts.responding, facts.freeBytes };
        (choice.responding ? offered : notResponding).add (choice);
    }

    offered.addArray (notResponding);
    return offered;
}

// Relies on the flag contentRoots returns and does not probe again, so a drive can be listed here
// and still fall silent before it is used.
juce::Array<std::pair<juce::String, juce::String>> getDrives()
{
    juce::Array<std::pair<juce::String, juce::String>> drives;

    for (const auto& root : contentRoots (minimumDriveBytes))
        if (root.responding)
            drives.add ({ root.root.getFullPathName(), root.label });

    return drives;
}

bool isDrivePresent (const juce::File& folder)
{
    // A file system that does not answer is not there for anything that would write to it.
    bool answered = true;
    // An empty result means the probe got no answer. That reads as "not a folder" and also clears
    // `answered` for good, so a later probe that succeeds cannot hide it.
    const auto isFolder = [&answered] (const juce::File& f)
    {
        const auto found = probeWithin<bool> (f, [f] { return f.isDirectory(); });
        answered = answered && found.has_value();
        return found.value_or (false);
    };

    // The order matters: `answered` is settled only once isDrivePresent has made its probes, and
    // tested first it would still be true.
    return MountTable::isDrivePresent (folder, Paths::home(),
                                       MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString()),
                                       isFolder)
           && answered;
}

// With a drive mounted at /media/samples, the folder /media/samples/Piano gives "/media/samples".
// A folder on the same mount as the home folder gives an empty string, as does one that no mount
// holds.
juce::String removableMountOf (const juce::File& folder)
{
    const auto mounts = MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString());
    const auto* holder = MountTable::holding (folder, mounts);
    const auto* homeMount = MountTable::holding (Paths::home(), mounts);
    if (holder == nullptr || holder->mountPoint == "/" || (homeMount != nullptr && holder->mountPoint == homeMount->mountPoint))
        return {};
    return holder->mountPoint;
}

// The comparison is by exact text: a folder below the mount point, or the same path with a slash
// added, does not match.
bool isMountedAt (const juce::String& mountPoint)
{
    const auto mounts = MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString());
    return std::any_of (mounts.begin(), mounts.end(), [&mountPoint] (const MountEntry& entry) { return entry.mountPoint == mountPoint; });
}

// Falls back step by step: label with mount point, then mount point alone, then the folder's own
// path when no mount holds it.
juce::String driveNameOf (const juce::File& folder)
{
    const auto mounts = MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString());
    const auto* holder = MountTable::holding (folder, mounts);
    if (holder == nullptr)
        return folder.getFullPathName();

    const auto label = MountTable::labelOf (*holder, MountTable::readLabels (juce::File ("/dev/disk/by-label")));
    return label.isNotEmpty() ? label + " (" + holder->mountPoint + ")" : holder->mountPoint;
}
} // namespace Solvi
