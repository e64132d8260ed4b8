// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace Solvi
{
/** The number of content roots: the home folder and every other real file system the
    user can write, whatever its size, and those that are not responding. */
int getDriveCount();

/** A content root as the drive picker shows it. One that is not responding has no size and
    is never a target. */
struct DriveChoice
{
    juce::String root;
    juce::String label;
    bool responding = true;
    juce::int64 freeBytes = 0;
};

/** The content roots offered for content (see getDrives), each with its free space, and
    after them every other real file system whose probe did not answer in time. */
juce::Array<DriveChoice> getDriveChoices();

/** The content roots offered for content, as (root path, label): the home folder
    first, always; then every other real, writable file system larger than 3,000,000,000
    bytes that answers in time. The label is the file system's label, else "Local Disk". */
juce::Array<std::pair<juce::String, juce::String>> getDrives();

/** Whether the drive a folder lies on is there: not whether it would be offered (see
    getDrives), but whether its file system is mounted, whatever its size or owner, and
    answers in time. See MountTable::isDrivePresent for how a folder that does not exist is
    judged. */
bool isDrivePresent (const juce::File& folder);

/** The mount point of the drive a folder lies on when that drive can come and go: the
    deepest mount holding it, unless that is the root file system or the one holding the
    home folder; empty for those. A library keeps it, so that its folder on a drive that is
    away can be told from one that was removed. */
juce::String removableMountOf (const juce::File& folder);

/** Whether a file system is mounted at `mountPoint` now (read from the mount table). */
bool isMountedAt (const juce::String& mountPoint);

/** The drive a folder lies on as a person knows it: its label and mount point,
    "Samples (/media/samples)", or the mount point alone for a file system without a label.
    Read from the mount table and the labels' links, never from the drive itself. */
juce::String driveNameOf (const juce::File& folder);
} // namespace Solvi
