// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/NetworkChanges.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
// Short enough for the destructor to end the thread without a noticeable wait.
constexpr int pollSliceMs = 100;

// One datagram can carry several messages, each found through the length in the header before it;
// the first message about a link, address or route settles the answer.
bool announcesChange (const char* buffer, ssize_t length)
{
    for (auto* header = reinterpret_cast<const nlmsghdr*> (buffer); NLMSG_OK (header, (unsigned) length);
         header = NLMSG_NEXT (header, length))
    {
        switch (header->nlmsg_type)
        {
            case RTM_NEWLINK: case RTM_DELLINK:
            case RTM_NEWADDR: case RTM_DELADDR:
            case RTM_NEWROUTE: case RTM_DELROUTE:
                return true;
            default:
                break;
        }
    }
    return false;
}
} // namespace

NetworkChanges::NetworkChanges (std::function<void()> callback)
    : juce::Thread ("Network changes"), onChange (std::move (callback))
{
    // Non-blocking, because run() reads until nothing is left: a blocking recv would hold the
    // thread there, where it cannot see a request to exit.
    socketFd = ::socket (AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (socketFd < 0)
        return;

    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

    if (::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (socketFd);
        socketFd = -1;
        return;
    }

    startThread (juce::Thread::Priority::low);
}

NetworkChanges::~NetworkChanges()
{
    // The order matters: the thread ends before its socket is closed, and clearing the weak
    // references makes a callback still queued on the message thread find null instead of a
    // destroyed object.
    stopThread (4 * pollSliceMs);
    masterReference.clear();
    if (socketFd >= 0)
        ::close (socketFd);
}

void NetworkChanges::run()
{
    // Aligned because the bytes are read in place as netlink headers.
    alignas (nlmsghdr) char buffer[8192];

    while (! threadShouldExit())
    {
        pollfd waiting { socketFd, POLLIN, 0 };
        if (::poll (&waiting, 1, pollSliceMs) <= 0)
            continue;

        bool changed = false;
        // Empties the socket, so that a burst of datagrams becomes one `changed`.
        for (;;)
        {
            const auto length = ::recv (socketFd, buffer, sizeof (buffer), 0);
            if (length <= 0)
                break;
            changed = announcesChange (buffer, length) || changed;
        }

        // One message for a burst: a new address usually comes with its routes.
        if (changed && ! changePosted.exchange (true))
            juce::MessageManager::callAsync ([weak = juce::WeakReference<NetworkChanges> (this)]
            {
                if (auto* self = weak.get())
                {
                    // Cleared before the callback runs, so a change arriving during onChange()
                    // posts another message instead of being lost.
                    self->changePosted = false;
                    self->onChange();
                }
            });
    }
}
} // namespace Solvi
