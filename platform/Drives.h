// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace Solvi
{
/** The number of content roots: the home folder and every other real file system the
    user can write, whatever its size. */
int getDriveCount();

/** The content roots offered for content folders, as (root path, label): the home folder
    first, always; then every other real, writable file system larger than 3,000,000,000
    bytes. The label is the file system's label, else "Local Disk". */
juce::Array<std::pair<juce::String, juce::String>> getDrives();

/** Whether the drive a folder lies on is there: not whether it would be offered (see
    getDrives), but whether its file system is mounted, whatever its size or owner. See
    MountTable::isDrivePresent for how a folder that does not exist is judged. */
bool isDrivePresent (const juce::File& folder);
} // namespace Solvi
