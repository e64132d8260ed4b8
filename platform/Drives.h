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
} // namespace Solvi
