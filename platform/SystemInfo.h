// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The running kernel's release as "major.minor.patch" (numbers only), "0.0.0" when it
    cannot be read. Named after what the update request calls the system version. */
juce::String getWindowsVersion();

/** The kernel release text reduced to "major.minor.patch": "6.1.0-18-amd64" gives "6.1.0". */
juce::String versionFromKernelRelease (const juce::String& release);

/** True on a 64-bit ARM machine. */
bool isArm64Machine();

/** What the effective user may do with a path: 0 when it does not exist, otherwise 8,
    plus 1 for execute (a folder: traverse), 2 for write and 4 for read; 15 is all. A path
    on a mount that is not responding (see VolumeProbe.h) gives 0. */
int getAccessMask (const juce::String& path);

/** The folder write test: the folder exists, passes the access checks, and a test file
    and a test folder can really be created in it and removed again. Nothing is left. False
    for a folder on a mount that is not responding. */
bool isFolderWritable (const juce::File& folder);

/** The "Solvi" folder in the shared documents folder, created when missing, passes the
    folder write test. */
bool isSharedDocumentsWritable();
} // namespace Solvi
