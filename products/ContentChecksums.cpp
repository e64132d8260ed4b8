// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ContentChecksums.h"

#include "common/Crc32c.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace
{
std::optional<juce::uint32> checksumOfFile (const ContentChecksums::File& file, PathCheckCache::OpenFolder& folder)
{
    const auto descriptor = folder.openFile (file.path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;

    // Read-ahead reaches past the end of a small file anyway.
    if (file.expectedSize > (juce::int64) ContentChecksums::readBlockSize)
        ::posix_fadvise (descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);

    Solvi::Crc32c crc;
    const auto total = crc.updateFromFile (descriptor, -1, ContentChecksums::readBlockSize);
    ::close (descriptor);
    if (total < file.expectedSize)
        return std::nullopt;
    return crc.value();
}
} // namespace

ContentChecksums::ContentChecksums (std::vector<File> filesToSum)
    : files (std::move (filesToSum)), results (files.size()), ready (new std::atomic<bool>[files.size()])
{
    for (size_t i = 0; i < files.size(); ++i)
        ready[i] = false;

    if (files.size() < 2)
        return;

    try
    {
        helper = std::thread ([this]
                              {
                                  PathCheckCache::OpenFolder folder;
                                  while (! stopping && sumNext (folder)) {}
                              });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the asking thread sums them all.
    }
}

ContentChecksums::~ContentChecksums()
{
    stopping = true;
    if (helper.joinable())
        helper.join();
}

bool ContentChecksums::sumNext (PathCheckCache::OpenFolder& folder)
{
    const auto index = nextFile.fetch_add (1);
    if (index >= files.size())
        return false;

    results[index] = checksumOfFile (files[index], folder);
    ready[index].store (true);

    // Only a thread that found nothing left to take waits; telling it costs a lock.
    if (waiting)
    {
        const std::lock_guard<std::mutex> locked (lock);
        summed.notify_all();
    }
    return true;
}

std::optional<juce::uint32> ContentChecksums::get (size_t index)
{
    jassert (index < files.size());

    while (! ready[index].load())
    {
        if (sumNext (askingThreadsFolder))
            continue;

        // Every file is taken: the one asked for is being summed by the helper.
        std::unique_lock<std::mutex> locked (lock);
        waiting = true;
        summed.wait (locked, [this, index] { return ready[index].load(); });
        waiting = false;
    }
    return results[index];
}
