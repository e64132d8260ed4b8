// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Solvi::test
{
/** A FUSE file system (solvi-hangfs) mounted on a fresh folder of the temporary folder that
    never answers: statvfs, access and stat of the mount hang in the kernel, as on a stale
    network mount. Outside every sandbox, so that removing a sandbox
    never walks into it. Its program is killed and the mount detached (fusermount3 -u -z) when
    the object goes, whatever the test did, so no stuck mount outlives the test.

    A test that hangs on it would hang for ever: after `hangLimitMs` the mount is detached and
    its program killed, which fails every request stuck on it, and `hungTooLong` tells the
    test so. */
class HangingMount
{
public:
    explicit HangingMount (int hangLimitMs = 60000);
    ~HangingMount();

    bool hungTooLong() const noexcept { return forcedOpen; }

    /** Empty when the mount is up; otherwise why FUSE cannot be used here. */
    const juce::String& unavailableReason() const noexcept { return reason; }

    const juce::File& folder() const noexcept { return mountPoint; }

private:
    void waitForFirstRequest (juce::uint32 deadline);
    void release();

    juce::File mountPoint, outputs;
    juce::String reason;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<ChildProcess> primer;

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> forcedOpen { false };
    std::thread watchdog;
};
} // namespace Solvi::test
