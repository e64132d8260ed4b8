// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTableWatcher.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Solvi
{
MountTableWatcher::MountTableWatcher (std::function<void()> callback)
    : juce::Thread ("MountTableWatcher"), onChange (std::move (callback))
{
    if (::pipe2 (wakePipe, O_CLOEXEC) == 0)
        startThread();
}

MountTableWatcher::~MountTableWatcher()
{
    // The pipe ends the poll at once; the thread has nothing else to wait on.
    signalThreadShouldExit();
    if (wakePipe[1] >= 0)
        (void) ::write (wakePipe[1], "x", 1);
    stopThread (5000);
    for (const auto fd : wakePipe)
        if (fd >= 0)
            ::close (fd);
}

void MountTableWatcher::run()
{
    const auto table = ::open ("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (table < 0)
        return;

    // The mark is cleared by reading the table from its start.
    const auto readWhole = [table]
    {
        char buffer[8192];
        ::lseek (table, 0, SEEK_SET);
        while (::read (table, buffer, sizeof (buffer)) > 0)
        {
        }
    };
    readWhole();

    while (! threadShouldExit())
    {
        pollfd watched[] = { { table, POLLPRI, 0 }, { wakePipe[0], POLLIN, 0 } };
        if (::poll (watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        if (threadShouldExit() || (watched[1].revents & POLLIN) != 0)
            break;

        if ((watched[0].revents & (POLLPRI | POLLERR)) != 0)
        {
            readWhole();
            onChange();
        }
    }

    ::close (table);
}
} // namespace Solvi
