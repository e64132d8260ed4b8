// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace Solvi
{
/** One line of /proc/self/mountinfo. */
struct MountEntry
{
    juce::String device;      // "major:minor"
    juce::String mountPoint;  // unescaped
    juce::String type;
    juce::String source;      // unescaped, such as "/dev/sda1"
    bool readOnly = false;
};

/** What a content root needs to know about a mounted folder. */
struct VolumeInfo
{
    juce::uint64 totalBytes = 0;
    bool writable = false;
    bool responding = true; // false: its probe did not answer in time
};

/** A folder offered for content: the home folder or a mount point, and its label. */
struct ContentRoot
{
    juce::File root;
    juce::String label;
    bool responding = true;
};

/** The mounted file systems that can hold content, chosen from the mount table. */
struct MountTable
{
    /** The entries of mountinfo text, in its order; malformed lines are skipped. */
    static std::vector<MountEntry> parse (const juce::String& mountInfo);

    /** Device path → label, from the links of a folder such as /dev/disk/by-label. Both
        the device and the label are read as the links give them (udev's "\x20"-style
        escapes decoded); the device path is resolved as far as it exists. */
    static std::map<juce::String, juce::String> readLabels (const juce::File& byLabelFolder);

    /** The mount that holds `path`: the deepest one at or above it; null when none does. */
    static const MountEntry* holding (const juce::File& path, const std::vector<MountEntry>& mounts);

    /** The file system's label from readLabels' map; empty when it has none. */
    static juce::String labelOf (const MountEntry& entry, const std::map<juce::String, juce::String>& labels);

    /** False for pseudo, memory-backed, image and read-only file systems. */
    static bool isRealFileSystem (const MountEntry& entry);

    /** The home folder first, always; then every other real file system, once per device,
        that is not the home folder's own and that the user can write. `minimumBytes`
        applies to the others only. The label is the file system's, else "Local Disk". A
        file system that does not answer is kept, marked as not responding: its size and
        access are unknown, and the user should see why it is not offered. */
    static juce::Array<ContentRoot> contentRoots (const juce::File& home,
                                                  const std::vector<MountEntry>& mounts,
                                                  const std::map<juce::String, juce::String>& labels,
                                                  const std::function<VolumeInfo (const juce::File&)>& describe,
                                                  juce::uint64 minimumBytes);

    /** Whether the file system a folder belongs on is mounted, whatever its size, type or
        owner: the folder exists; or the nearest folder above it that exists is the home
        folder or lies below it; or that folder lies on a file system mounted somewhere
        other than "/". What is left is a missing folder whose nearest existing parent lies
        on the root file system outside home: the place where a drive that is not mounted
        would appear. */
    static bool isDrivePresent (const juce::File& folder, const juce::File& home,
                                const std::vector<MountEntry>& mounts,
                                const std::function<bool (const juce::File&)>& isFolder);
};
} // namespace Solvi
