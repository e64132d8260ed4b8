// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's announcements of a network change, in a network of the test's own: a thread
// that leaves the machine's network namespace for a new one, where bringing its loopback
// up changes a link, an address and a route, and touches nothing outside.
#include "platform/linux/NetworkChanges.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
/** Brings the loopback of the calling thread's network namespace up; false when refused. */
bool bringLoopbackUp()
{
    const auto fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    ifreq request {};
    std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);
    const auto up = fd >= 0 && ::ioctl (fd, SIOCGIFFLAGS, &request) == 0
                    && (request.ifr_flags |= IFF_UP, ::ioctl (fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0)
        ::close (fd);
    return up;
}

TEST (NetworkChanges, ALinkComingUpIsToldOnTheMessageThread)
{
    int changes = 0;
    std::unique_ptr<Solvi::NetworkChanges> watcher;
    bool isolated = false, broughtUp = false;
    int refusal = 0;

    // A namespace is the calling thread's own: the watcher's socket is made in it, and only
    // this thread's changes reach it.
    std::thread inside ([&]
    {
        isolated = ::unshare (CLONE_NEWNET) == 0;
        refusal = errno;
        if (! isolated)
            return;
        watcher = std::make_unique<Solvi::NetworkChanges> ([&changes] { ++changes; });
        if (watcher->isWatching())
            broughtUp = bringLoopbackUp();
    });
    inside.join();

    if (! isolated)
        GTEST_SKIP() << "no network namespace of its own here: " << std::strerror (refusal);
    ASSERT_TRUE (watcher->isWatching());
    ASSERT_TRUE (broughtUp);

    EXPECT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return changes > 0; }, 5000)) << "the link, its address and its route came up";
    watcher.reset();
}
} // namespace
