// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Solvi
{
/** Tells when a file system is mounted or unmounted anywhere, as a drive is plugged in or
    taken away: the kernel marks /proc/self/mountinfo for poll() with POLLPRI on every change
    of the mount table, so nothing is read again until something changed. */
class MountTableWatcher final : private juce::Thread
{
public:
    /** `onChange` runs on the watcher's own thread, once for each change or burst of them. */
    explicit MountTableWatcher (std::function<void()> onChange);
    ~MountTableWatcher() override;

private:
    void run() override;

    std::function<void()> onChange;
    int wakePipe[2] = { -1, -1 };

    JUCE_DECLARE_NON_COPYABLE (MountTableWatcher)
};
} // namespace Solvi
