// SPDX-License-Identifier: GPL-3.0-or-later
//
// The checksum of a file, read where the kernel holds it. Reading a file copies each byte
// from the page cache into a buffer before the checksum reads it again: for a warm file the
// copy takes longer than the checksum. A large file is therefore mapped, a window at a time,
// and checksummed in the page cache itself; the window keeps the resident memory a check
// adds small. Only while the window is wholly in the page cache, though: pages faulted in
// from the disk one mapping access at a time arrive slower than reads with the kernel's
// read-ahead, so from the first window that is not, the rest of the file is read. And only
// while mapping is the faster way for this file: mapping costs the kernel work per page-cache
// piece (folio), and how large those are depends on how the file was written or read in,
// which no program can ask. A file written in small writes may sit in 4 to 64 KiB pieces,
// mapped slower than read; one written whole, or read in by read-ahead, in pieces of up to
// some MiB, mapped far faster. So the first window's speed is measured against a block read
// of the same file, and the slower way is left. Small files are read too: mapping and
// unmapping a few pages costs more than copying them.
//
// A mapped file that loses its end meanwhile (truncated by another program) raises SIGBUS
// on the first access past the new end. That signal is caught while a mapping is summed
// on this thread, and turns into a short read, as a read() would end; anywhere else it
// goes on to the handler that was there before (the crash handler, or the default end).
#include "common/Crc32c.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
/** Files from this size on are mapped. */
constexpr std::int64_t mappedFromSize = 1 << 20;

/** The part of a file mapped at once. */
constexpr std::size_t mappingWindow = 8 << 20;

/** Where a SIGBUS on this thread returns to, while it sums a mapping. */
thread_local sigjmp_buf* busErrorReturn = nullptr;

struct sigaction busActionBefore {};

void onBusError (int signal, siginfo_t* info, void* context)
{
    if (auto* target = busErrorReturn)
        siglongjmp (*target, 1);

    if ((busActionBefore.sa_flags & SA_SIGINFO) != 0 && busActionBefore.sa_sigaction != nullptr)
        return busActionBefore.sa_sigaction (signal, info, context);
    if (busActionBefore.sa_handler != SIG_DFL && busActionBefore.sa_handler != SIG_IGN)
        return busActionBefore.sa_handler (signal);

    // The default action: the faulting access runs again and ends the process as it would
    // have without this handler (a fault cannot be ignored).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (SIGBUS, &defaultAction, nullptr);
}

/** Puts the handler in place, unless it is there; false when it cannot be. Checked before
    every mapping: a crash handler installed later would have replaced it. */
bool busErrorsCaught()
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> locked (lock);

    struct sigaction current {};
    if (::sigaction (SIGBUS, nullptr, &current) != 0)
        return false;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == onBusError)
        return true;

    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // Not blocked while handled: the jump back then leaves the signal mask as it was,
    // without saving it (a system call) before every mapping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset (&action.sa_mask);
    busActionBefore = current;
    return ::sigaction (SIGBUS, &action, nullptr) == 0;
}

/** Whether every page of a mapping is in the page cache. */
bool residentInMemory (void* mapping, std::size_t length)
{
    const auto pageSize = (std::size_t) ::sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> pages ((length + pageSize - 1) / pageSize);
    if (::mincore (mapping, length, pages.data()) != 0)
        return false;
    return std::all_of (pages.begin(), pages.end(), [] (unsigned char page) { return (page & 1u) != 0; });
}
} // namespace

namespace crc32c
{
std::optional<std::uint32_t> updateFromMapping (std::uint32_t reg, const std::uint8_t* data, std::size_t size) noexcept
{
    if (! busErrorsCaught())
        return std::nullopt;

    static const auto update = activeImplementation().update;
    sigjmp_buf target;
    if (sigsetjmp (target, 0) != 0)
    {
        busErrorReturn = nullptr;
        return std::nullopt;
    }

    busErrorReturn = &target;
    // The signal handler reads the pointer: it is stored before the first access.
    std::atomic_signal_fence (std::memory_order_seq_cst);
    reg = update (reg, data, size);
    std::atomic_signal_fence (std::memory_order_seq_cst);
    busErrorReturn = nullptr;
    return reg;
}
} // namespace crc32c

namespace
{
using Clock = std::chrono::steady_clock;

double nanosecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
}

/** Advances the register over what is in the page cache of the file from `from` on (a
    multiple of the page size), up to `limit` when that is not negative; where it ended.
    Mapping goes on only while its first window went at least as fast per byte as reading
    did (`readNsPerByte`). `lostEnd` tells that the file was truncated under the mapping. */
std::int64_t sumResidentPages (std::uint32_t& reg, int descriptor, std::int64_t from, std::int64_t limit, double readNsPerByte,
                               bool& lostEnd)
{
    struct stat info {};
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < mappedFromSize)
        return from;

    const auto mappedEnd = limit < 0 ? (std::int64_t) info.st_size : std::min<std::int64_t> (limit, info.st_size);
    auto done = from;
    while (done < mappedEnd)
    {
        const auto start = Clock::now();
        const auto length = (std::size_t) std::min<std::int64_t> ((std::int64_t) mappingWindow, mappedEnd - done);
        auto* const mapping = ::mmap (nullptr, length, PROT_READ, MAP_SHARED, descriptor, (off_t) done);
        if (mapping == MAP_FAILED)
            break; // a file system that cannot map: the rest is read

        if (! residentInMemory (mapping, length))
        {
            ::munmap (mapping, length);
            break;
        }
        ::madvise (mapping, length, MADV_SEQUENTIAL);

        const auto advanced = crc32c::updateFromMapping (reg, static_cast<const std::uint8_t*> (mapping), length);
        ::munmap (mapping, length);
        if (! advanced)
        {
            lostEnd = true;
            break;
        }
        reg = *advanced;
        const auto first = done == from;
        done += (std::int64_t) length;

        if (first && nanosecondsSince (start) / (double) length > readNsPerByte)
            break;
    }
    return done;
}
} // namespace

std::int64_t Crc32c::updateFromFile (int descriptor, std::int64_t limit, std::size_t blockSize)
{
    // Not zeroed first: a check of thousands of small files would clear a whole block each.
    const std::unique_ptr<char[]> block (new char[blockSize]);
    const auto pageSize = (std::int64_t) ::sysconf (_SC_PAGESIZE);
    std::int64_t done = 0;
    bool mappingConsidered = false;
    double readNsPerByte = 0;

    while (limit < 0 || done < limit)
    {
        // Only a file that filled two whole blocks is asked for its size: a small one costs
        // no status call. The second block's read is timed (the first pays for touching
        // the block), for the mapping to be measured against.
        if (! mappingConsidered && done >= 2 * (std::int64_t) blockSize && done % pageSize == 0)
        {
            mappingConsidered = true;
            bool lostEnd = false;
            done = sumResidentPages (state, descriptor, done, limit, readNsPerByte, lostEnd);
            if (lostEnd)
                break;
            continue;
        }

        const auto start = Clock::now();
        const auto wanted = limit < 0 ? blockSize : (std::size_t) std::min<std::int64_t> ((std::int64_t) blockSize, limit - done);
        const auto got = ::pread (descriptor, block.get(), wanted, (off_t) done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        update (block.get(), (std::size_t) got);
        done += got;
        readNsPerByte = nanosecondsSince (start) / (double) got;

        // A regular file gives less than asked only at its end: for a small file, that
        // saves the read that would find it.
        if ((std::size_t) got < wanted)
            break;
    }
    return done;
}
} // namespace Solvi
