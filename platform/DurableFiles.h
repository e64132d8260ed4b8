// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <map>

namespace Solvi
{
/** The file systems that files were written to, each to be flushed once: a power cut
    must not leave a file that is recorded as complete empty or zero-filled.

    One `syncfs` per file system, rather than `fdatasync` per file and `fsync` per folder
    whose entries changed: for thousands of small files one flush costs a fraction of what
    one per file does (docs/platform.md has the figures). Not thread-safe. */
class FileSystemsToSync
{
public:
    /** Notes the file system that holds `folder` (a folder something was written into). */
    void add (const juce::File& folder);

    /** Flushes each noted file system and forgets them. False, with the system's reason,
        when any flush failed (EIO, ENOSPC): what was written may not be on the disk. */
    bool syncAll (juce::String& problem);

private:
    std::map<dev_t, juce::String> folders;
};

/** Replaces `file` with `size` bytes so that a power cut leaves the old content or the new,
    never an empty or partial file: the bytes go to a temporary file beside it, which is
    flushed, renamed over the target, and the folder flushed so the rename itself lasts.
    The new file has mode 0666 less the file-creation mask. */
bool replaceFileDurably (const juce::File& file, const void* data, size_t size);
} // namespace Solvi
