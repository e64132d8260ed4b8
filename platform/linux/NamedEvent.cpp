// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/NamedEvent.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Solvi
{
// Laid directly over the mapped memory, without a constructor. A newly sized object is filled with
// zeros, which reads as not set at generation 0. The order of the two words is fixed, as other
// processes rely on it.
struct NamedEvent::Shared
{
    std::atomic<juce::uint32> state;
    std::atomic<juce::uint32> generation;
};

static_assert (sizeof (std::atomic<juce::uint32>) == 4 && std::atomic<juce::uint32>::is_always_lock_free,
               "other processes map the same two words");

namespace
{
    // The state word and the generation word.
    constexpr off_t sharedSize = 2 * sizeof (std::atomic<juce::uint32>);

    // Not FUTEX_PRIVATE_FLAG: the waiters live in other processes.
    long futex (std::atomic<juce::uint32>& word, int operation, juce::uint32 value, const timespec* timeout)
    {
        return syscall (SYS_futex, reinterpret_cast<juce::uint32*> (&word), operation, value, timeout, nullptr, 0);
    }

    int openOrCreate (const char* objectName)
    {
        // O_EXCL makes exactly one process the creator; the others get EEXIST and open the
        // existing object.
        const auto created = shm_open (objectName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (created >= 0)
            return created;

        return errno == EEXIST ? shm_open (objectName, O_RDWR | O_CLOEXEC, 0) : -1;
    }

    /** Ours, closed to everyone else, and the two words long; a creator that has not
        sized its object yet leaves it empty, and we size it ourselves. */
    bool isUsable (int fd)
    {
        // Checks the open descriptor, not the name, so the object examined is the one that gets
        // mapped.
        struct stat info {};
        if (fstat (fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
            return false;

        // Two processes may both get here; setting the same length of 8 bytes twice does no harm
        // to words already stored.
        if (info.st_size == 0)
            return ftruncate (fd, sharedSize) == 0;

        return info.st_size == sharedSize;
    }
} // namespace

NamedEvent::NamedEvent (const juce::String& name)
{
    static_assert (sizeof (Shared) == sharedSize);

    const auto object = objectName (name);
    const auto fd = openOrCreate (object.toRawUTF8());

    if (fd < 0)
        return;

    if (isUsable (fd))
    {
        auto* mapped = mmap (nullptr, sizeof (Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);

        if (mapped != MAP_FAILED)
            shared = static_cast<Shared*> (mapped);
    }

    // The mapping stays valid after its descriptor is closed. On any failure `shared` stays null,
    // which the other methods check for.
    close (fd);
}

NamedEvent::~NamedEvent()
{
    if (shared != nullptr)
        munmap (shared, sizeof (Shared));
}

juce::uint32 NamedEvent::getGeneration() const noexcept
{
    return shared != nullptr ? shared->generation.load() : 0;
}

bool NamedEvent::isSet() const noexcept
{
    return shared != nullptr && shared->state.load() == 1;
}

void NamedEvent::set() noexcept
{
    if (shared == nullptr)
        return;

    // The state is stored before the generation advances, so a waiter that sees the new generation
    // does not find a state from before this set.
    shared->state.store (1);
    shared->generation.fetch_add (1);
    futex (shared->generation, FUTEX_WAKE, INT_MAX, nullptr);
}

// Leaves the generation alone, so a waiter still notices a set that was reset before it looked.
void NamedEvent::reset() noexcept
{
    if (shared != nullptr)
        shared->state.store (0);
}

// Read `since` with getGeneration before starting whatever leads to the event; a set that falls in
// between then returns at once. Only inequality is tested, so a counter that wraps to 0 still
// signals.
NamedEvent::WaitResult NamedEvent::wait (juce::uint32 since, const std::function<bool()>& shouldStop, int sliceMs) const
{
    if (shared == nullptr)
        return WaitResult::failed;

    // The default of 50 ms becomes 0 s and 50,000,000 ns; 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec slice { sliceMs / 1000, (sliceMs % 1000) * 1000000L };

    for (;;)
    {
        // A pulse that began and ended while this thread was between slices still counts.
        if (shared->generation.load() != since)
            return WaitResult::signalled;

        if (shouldStop())
            return WaitResult::stopped;

        // The kernel sleeps only while the word still equals `since`, so a set just after the
        // check above gives EAGAIN, not a lost wake-up. Time-outs, interruptions and wake-ups all
        // go round to test the generation again.
        if (futex (shared->generation, FUTEX_WAIT, since, &slice) != 0
            && errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR)
            return WaitResult::failed;
    }
}

// The effective user ID here matches the owner that isUsable demands.
juce::String NamedEvent::objectName (const juce::String& name)
{
    return "/Global." + juce::String ((juce::int64) geteuid()) + "." + name;
}

// A NamedEvent made later under this name gets a new object, not connected to mappings that are
// still held.
void NamedEvent::removeObject (const juce::String& name)
{
    shm_unlink (objectName (name).toRawUTF8());
}
} // namespace Solvi
