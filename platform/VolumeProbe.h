// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace Solvi
{
/** How long a probe of a folder may take before its mount counts as not responding. A stale
    network mount (NFS, sshfs, CIFS) blocks statvfs, access and stat in the kernel for
    minutes; nothing that waits on a probe waits longer than this. */
constexpr int probeTimeoutMs = 2000;

/** The mount that holds `path`: "<device> <mount point>" of the deepest mount of
    /proc/self/mountinfo at or above it; the path itself when the table cannot tell. Read
    from the mount table alone, so it never waits on the drive. Probes of one mount share
    its fate. */
juce::String mountHolding (const juce::File& path);

/** Runs `probe` on a thread of its own and waits for it at most probeTimeoutMs. False when
    it has not returned by then, or at once when an earlier probe of the same mount has not
    returned yet: that mount is not responding, and is again once its stuck probe returns.
    A probe that did not return runs on; it must hold what it touches by value. */
bool runBoundedProbe (const juce::File& path, std::function<void()> probe);

/** `probe`'s result, or nothing when the mount of `path` is not responding. */
template <typename Result>
std::optional<Result> probeWithin (const juce::File& path, std::function<Result()> probe)
{
    auto result = std::make_shared<std::optional<Result>>();
    if (! runBoundedProbe (path, [result, probe = std::move (probe)] { *result = probe(); }))
        return std::nullopt;
    return *result;
}

/** What a probe learns of the volume a folder lies on, or will be made on: for a folder
    that does not exist yet, its nearest existing folder above it is measured. */
struct VolumeFacts
{
    bool responding = false;
    juce::int64 totalBytes = 0;
    juce::int64 freeBytes = 0;
    int accessMask = 0; // of the folder measured, as getAccessMask gives it
};

VolumeFacts probeVolume (const juce::File& folder);

/** What the effective user may do with a path, as getAccessMask tells it. Blocks as long as
    the file system does: call it only inside a probe. */
int readAccessMask (const juce::String& path);
} // namespace Solvi
