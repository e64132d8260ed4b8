// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Crc32c.h"
#include "products/BackgroundSha256.h"
#include "modules/Network/MultiplexedCurl.h"
#include "products/PartFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** A transfer's body on its way to disk: written to a hidden part file beside the target
    with a running CRC-32C, and renamed over the target only when it is complete and right.
    A part that an earlier attempt or an earlier run left behind is continued: its bytes
    are read through the checksum first, so that a resumed file passes exactly the check
    a whole one does. A write error (no access, disk full) is remembered, not retried; a
    part that met a full disk is kept, since what it holds is a correct beginning of the
    file and the download continues from there once there is room. A
    body that grows past the size the file list gives ends its attempt at once, before
    the disk sees more of it, and the next attempt starts from the first byte. */
class PartFileSink final : public Solvi::MultiplexedCurl::BodySink
{
public:
    /** `folderAbsent`: the target's folder did not exist when the batch began, so there
        is no earlier part to look for. `mask`: the process's file-creation mask. */
    PartFileSink (const juce::File& targetFile, juce::int64 listedSize, bool folderAbsent, mode_t mask)
        : target (targetFile), partPath (partPathFor (targetFile)), expectedSize (listedSize), creationMask (mask),
          examined (folderAbsent), noPart (folderAbsent)
    {
    }

    /** Holds the body to a SHA-256 as well, for a file whose signed list gives one: CRC-32C
        catches what the wire breaks, only a strong hash what someone made on purpose. A
        body that fits the buffer is hashed whole, in one go, by the thread that commits it,
        so thousands of small files cost the transfers' thread no hashing at all; a larger
        one is hashed as it arrives, as the CRC-32C is (beyond the first 256 KB on the
        shared hashing thread), and its digest is awaited by the commit. The commit never
        puts a body with another digest in place. Before the first byte. */
    void hashWithSha256 (const Solvi::Sha256::Digest& expected) { expectedSha256 = expected; }

    /** What was received stays in the part file for the next attempt or run. */
    ~PartFileSink() override
    {
        // Not hashed on its way out: the part left behind is read through the hash when it
        // is continued.
        expectedSha256.reset();
        if (! pending.empty() && ! writeFailed && descriptor < 0)
            openFresh();
        if (descriptor >= 0 && flush())
            ::close (descriptor);
    }

    bool write (const void* bytes, size_t size) override
    {
        if (received + (juce::int64) size > expectedSize)
        {
            grewPastListedSize = restartNeeded = true;
            return false;
        }

        if (writeFailed)
            return false;

        checksum.update (bytes, size);
        if (expectedSha256 && ! fitsTheBuffer())
            streamingHash().update (bytes, size);
        received += (juce::int64) size;

        // Bodies arrive in small pieces; they go to disk in large ones. A body that fits
        // in the buffer and arrives quickly meets the disk only when it is committed (the
        // part is made then), so all of a small file's work on the disk can happen away
        // from the transfers. One still arriving after a while gets its part and what it
        // holds, so that a kill leaves something to continue.
        const auto now = juce::Time::getMillisecondCounter();
        if (pending.empty() && descriptor < 0)
            firstPendingMs = now;
        auto* data = static_cast<const char*> (bytes);
        if (pending.size() + size > bufferSize && ! flush())
            return false;
        if (size >= bufferSize)
            return writeAll (data, size);
        if (pending.capacity() == 0)
            reserveBuffer();
        pending.insert (pending.end(), data, data + size);
        if (descriptor < 0 && received < expectedSize && now - firstPendingMs >= slowBodyMs)
            return flush();
        return true;
    }

    void reset() override
    {
        pending.clear();
        discard();
        checksum.reset();
        if (streamHash)
            streamHash->reset();
        received = 0;
    }

    juce::int64 resumePoint() override
    {
        if (writeFailed || std::exchange (restartNeeded, false))
            return 0;

        if (descriptor < 0 && ! examined)
            continueEarlierPart();
        examined = true;

        // The last byte is always fetched: a complete body then ends with a transfer that
        // says so, like any other.
        return descriptor >= 0 && flush() && received < expectedSize ? received : 0;
    }

    enum class Committed
    {
        inPlace,
        writeFailed,
        wrongSha256 // nothing of the body is left on the disk
    };

    /** Moves the finished body over the target, with the given mode and modification
        time (0 keeps the time of writing), once its SHA-256 matches where one is expected. */
    Committed commit (mode_t mode, juce::int64 modificationTime, bool& dateSet)
    {
        dateSet = true;

        // A body held whole has met no disk yet: a wrong one never does.
        const auto heldWhole = descriptor < 0;
        if (expectedSha256 && heldWhole)
        {
            actualSha256 = Solvi::Sha256::of (pending.data(), pending.size());
            if (*actualSha256 != *expectedSha256)
            {
                discard();
                return Committed::wrongSha256;
            }
        }

        if (heldWhole && ! openFresh())
            return Committed::writeFailed;

        if (! finishFile (mode, modificationTime, dateSet))
        {
            if (! ranOutOfSpace())
                ::unlink (partPath.c_str());
            return Committed::writeFailed;
        }

        // A body that reached the disk before its commit was hashed on its way: its digest,
        // once the hashing thread has caught up.
        if (expectedSha256 && ! heldWhole)
        {
            actualSha256 = streamingHash().digest();
            if (*actualSha256 != *expectedSha256)
            {
                ::unlink (partPath.c_str());
                return Committed::wrongSha256;
            }
        }

        if (std::rename (partPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        {
            failWith (errno);
            if (! ranOutOfSpace())
                ::unlink (partPath.c_str());
            return Committed::writeFailed;
        }

        return Committed::inPlace;
    }

    /** Writes what is left, sets the file's time (through the open file: no second lookup
        of its path) and mode, and closes it. */
    bool finishFile (mode_t mode, juce::int64 modificationTime, bool& dateSet)
    {
        if (! flush())
            return false;

        // The rest of the body starts on its way to the disk too: files committed early
        // are written while later ones still arrive, not all at the flush.
        if (fileEnd > writebackStart)
            ::sync_file_range (descriptor, (off64_t) writebackStart, (off64_t) (fileEnd - writebackStart), SYNC_FILE_RANGE_WRITE);

        if (modificationTime != 0)
        {
            const auto milliseconds = modificationTime % 1000 < 0 ? modificationTime % 1000 + 1000 : modificationTime % 1000;
            const timespec times[2] = { { 0, UTIME_OMIT },
                                        { (time_t) ((modificationTime - milliseconds) / 1000), (long) milliseconds * 1000000L } };
            dateSet = ::futimens (descriptor, times) == 0;
        }

        // A part made here already has the mode when the mask takes nothing from it; one
        // taken over from an earlier run may have any. Closed whatever the mode's fate: a
        // failed fchmod must not leak the descriptor.
        const auto modeSet = (createdHere && (createdMode & ~creationMask) == mode) || ::fchmod (descriptor, mode) == 0;
        const auto modeError = modeSet ? 0 : errno;
        // A network file system may tell of a full disk only when the file closes.
        const auto closed = ::close (descriptor) == 0;
        const auto closeError = closed ? 0 : errno;
        descriptor = -1;
        if (! closed || ! modeSet)
            failWith (closed ? modeError : closeError);
        return closed && modeSet;
    }

    /** Removes the part file: its bytes are of no further use. */
    void discard()
    {
        pending.clear();
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
        ::unlink (partPath.c_str());
    }

    juce::int64 size() const noexcept { return received; }
    juce::uint32 crc() const noexcept { return checksum.value(); }

    /** The SHA-256 the commit found, when hashWithSha256() asked for one. */
    const std::optional<Solvi::Sha256::Digest>& sha256() const noexcept { return actualSha256; }

    /** Whether an attempt was stopped for growing past the listed size since last asked. */
    bool takeOversizeFlag() noexcept { return std::exchange (grewPastListedSize, false); }

    bool hasWriteFailed() const noexcept { return writeFailed; }

    /** Whether the write failed because the volume (or the user's quota on it) is full. */
    bool ranOutOfSpace() const noexcept { return failure == ENOSPC || failure == EDQUOT; }
    const juce::File& getTarget() const noexcept { return target; }

private:
    static constexpr size_t bufferSize = 256 * 1024;
    static constexpr juce::int64 writebackChunk = 8 * 1024 * 1024;
    /** How long a body may arrive before its part is made on the transfers' thread. */
    static constexpr juce::uint32 slowBodyMs = 200;
    static constexpr mode_t createdMode = 0644;

    /** The first failure is the one that tells why: later ones follow from it. */
    void failWith (int errorNumber)
    {
        writeFailed = true;
        if (failure == 0)
            failure = errorNumber;
    }

    /** Closes the part and leaves it on the disk, what was buffered for it dropped. */
    void keepPart()
    {
        pending.clear();
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
    }

    bool flush()
    {
        const auto ok = pending.empty() || writeAll (pending.data(), pending.size());
        pending.clear();
        return ok;
    }

    bool writeAll (const char* data, size_t size)
    {
        if (descriptor < 0 && (writeFailed || ! openFresh()))
            return false;

        // A body that fits the buffer is hashed on its way out of it: one that stays there
        // until its commit is hashed there at once, by the committing thread.
        if (expectedSha256 && fitsTheBuffer() && ! actualSha256)
            streamingHash().update (data, size);

        for (size_t done = 0; done < size;)
        {
            const auto written = ::write (descriptor, data + done, size - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                // A write of no bytes at all is the disk's way of saying it has none left.
                failWith (written < 0 ? errno : ENOSPC);
                if (ranOutOfSpace())
                    keepPart();
                else
                    discard();
                return false;
            }
            done += (size_t) written;
        }

        // A large body's pages start on their way to the disk while the rest arrives, so
        // the flush at the download's end finds little left to write. Only a start: the
        // flush is still what makes the files durable.
        fileEnd += (juce::int64) size;
        if (fileEnd - writebackStart >= writebackChunk)
        {
            ::sync_file_range (descriptor, (off64_t) writebackStart, (off64_t) (fileEnd - writebackStart), SYNC_FILE_RANGE_WRITE);
            writebackStart = fileEnd;
        }
        return true;
    }

    /** Takes over a part file an earlier attempt or run left: only a plain file of our
        own, reached without a link, and never more of it than the body can hold. */
    void continueEarlierPart()
    {
        const auto fd = ::open (partPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            noPart = errno == ENOENT;
            return;
        }

        struct stat info {};
        const auto usable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
        const auto keep = usable ? juce::jmin ((juce::int64) info.st_size, expectedSize - 1) : 0;

        const auto read = keep > 0 ? checksum.updateFromFile (fd, keep, 1 << 20) : 0;

        if (keep <= 0 || read != keep || ! strongHashOfPart (fd, keep) || ::ftruncate (fd, (off_t) keep) != 0 || ::lseek (fd, (off_t) keep, SEEK_SET) != (off_t) keep)
        {
            // Not a part to continue: the first write replaces it.
            ::close (fd);
            checksum.reset();
            if (streamHash)
                streamHash->reset();
            return;
        }

        descriptor = fd;
        createdHere = false;
        received = fileEnd = writebackStart = keep;
        reserveBuffer();
    }

    /** A continued part's bytes go through the strong hash too, so a resumed file meets
        the same check as a whole one. */
    bool strongHashOfPart (int fd, juce::int64 keep)
    {
        if (! expectedSha256)
            return true;
        std::vector<char> block (1 << 20);
        for (juce::int64 offset = 0; offset < keep;)
        {
            const auto got = ::pread (fd, block.data(), (size_t) juce::jmin<juce::int64> ((juce::int64) block.size(), keep - offset), (off_t) offset);
            if (got <= 0)
                return false;
            streamingHash().update (block.data(), (size_t) got);
            offset += got;
        }
        return true;
    }

    bool openFresh()
    {
        // Whatever is in the way is removed, and the part is made afresh: never written
        // through a link or into a file someone else prepared. Its folder is made only
        // when it is missing; for thousands of small files each lookup counts.
        if (! std::exchange (noPart, false))
            ::unlink (partPath.c_str());

        const auto create = [this] { return ::open (partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createdMode); };
        descriptor = create();
        if (descriptor < 0 && errno == EEXIST && ::unlink (partPath.c_str()) == 0)
            descriptor = create();
        if (descriptor < 0 && errno == ENOENT)
        {
            makeFolders (target.getParentDirectory().getFullPathName().toStdString());
            descriptor = create();
        }

        if (descriptor < 0)
            failWith (errno);
        createdHere = descriptor >= 0;
        fileEnd = writebackStart = 0;
        reserveBuffer();
        return descriptor >= 0;
    }

    /** Makes every missing folder of an absolute path. A folder that exists already, or
        that another committing thread makes at the same moment, counts as made (the
        framework's createDirectory fails the whole path when a folder of it appears
        between its look and its mkdir). */
    static void makeFolders (const std::string& folder)
    {
        for (auto slash = folder.find ('/', 1);; slash = folder.find ('/', slash + 1))
        {
            ::mkdir (folder.substr (0, slash).c_str(), 0777);
            if (slash == std::string::npos)
                return;
        }
    }

    /** Whether the whole body can wait in the buffer for its commit. */
    bool fitsTheBuffer() const noexcept { return expectedSize <= (juce::int64) bufferSize; }

    /** The hash of bytes that reach the disk before the commit, made when the first do. */
    BackgroundSha256& streamingHash()
    {
        if (! streamHash)
            streamHash.emplace();
        return *streamHash;
    }

    /** A small body is gathered whole and written at once; a large one in blocks. */
    void reserveBuffer()
    {
        pending.reserve ((size_t) juce::jlimit<juce::int64> (0, (juce::int64) bufferSize, expectedSize - received));
    }

    const juce::File target;
    const std::string partPath;
    const juce::int64 expectedSize;
    const mode_t creationMask;
    int descriptor = -1;
    std::vector<char> pending;
    Solvi::Crc32c checksum;
    std::optional<Solvi::Sha256::Digest> expectedSha256, actualSha256;
    std::optional<BackgroundSha256> streamHash;
    juce::int64 received = 0;
    juce::uint32 firstPendingMs = 0;
    /** Where the open part ends, and where the last writeback began. */
    juce::int64 fileEnd = 0, writebackStart = 0;
    /** The error number of the first failed write, open, close or rename; 0 while none failed. */
    int failure = 0;
    bool writeFailed = false, grewPastListedSize = false, restartNeeded = false, examined = false, createdHere = false;
    /** The last check found no part file: there is nothing to remove before making one. */
    bool noPart = false;
};
