// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/PathCheckCache.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/** The CRC-32C of the files of a content check, taken by two threads at once: the one that
    asks for them and a helper, each taking the next file of the list not taken yet. A warm
    small file costs more in system calls than in checksumming, so a single thread leaves
    the check slower than one program reading the files; two keep it ahead, and on a cold
    disk two reads are waited for at once. The files are taken in list order, so the
    checking thread, walking the list, waits for few of them.
*/
class ContentChecksums
{
public:
    struct File
    {
        std::string path;
        juce::int64 expectedSize = 0;
    };

    explicit ContentChecksums (std::vector<File> files);

    /** Stops the helper after the file it is summing. */
    ~ContentChecksums();

    /** The checksum of the file at this index of the list; nothing when fewer bytes than
        its expected size could be read. Waits for it, summing the next files meanwhile. */
    std::optional<juce::uint32> get (size_t index);

    /** What is read of files (all but the large files' parts that are in the page cache,
        summed there) is read in blocks of this size, never whole: small enough that the
        checksum reads each block back from the processor's cache. */
    static constexpr size_t readBlockSize = 256 * 1024;

private:
    /** Takes the next file not taken yet and sums it; false when none is left. Each
        thread opens files through a folder of its own. */
    bool sumNext (PathCheckCache::OpenFolder& folder);

    const std::vector<File> files;
    std::vector<std::optional<juce::uint32>> results;
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<size_t> nextFile { 0 };
    std::atomic<bool> stopping { false }, waiting { false };
    std::mutex lock;
    std::condition_variable summed;
    PathCheckCache::OpenFolder askingThreadsFolder;
    std::thread helper;

    JUCE_DECLARE_NON_COPYABLE (ContentChecksums)
};
