// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace Solvi
{
/** Tells the message thread when the machine's network changes: a link going up or
    down, an address or a route added or removed, as the kernel announces them on a
    routing netlink socket. Several changes in a row are told once. Without such a
    socket (a sandbox may refuse it) nothing is ever told. */
class NetworkChanges final : private juce::Thread
{
public:
    explicit NetworkChanges (std::function<void()> onChange);
    ~NetworkChanges() override;

    /** Whether the kernel's announcements are being read. */
    bool isWatching() const noexcept { return socketFd >= 0; }

private:
    void run() override;

    std::function<void()> onChange;
    int socketFd = -1;
    std::atomic<bool> changePosted { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (NetworkChanges)
    JUCE_DECLARE_NON_COPYABLE (NetworkChanges)
};
} // namespace Solvi
