// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VolumeProbe.h"

#include "platform/linux/MountTable.h"

#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace Solvi
{
namespace
{
    struct ProbeRun
    {
        bool returned = false;
        bool abandoned = false;
        std::condition_variable returnedSignal;
    };

    /** Mounts with a probe that has not returned, and how many such probes each has. */
    struct StuckProbes
    {
        std::mutex lock;
        std::map<std::string, int> countByMount;
    };

    StuckProbes& stuckProbes()
    {
        // Never destroyed: a probe stuck in the kernel may return while the process exits,
        // after static objects are gone, and still reports here.
        static auto* probes = new StuckProbes();
        return *probes;
    }

} // namespace

juce::String mountHolding (const juce::File& path)
{
    const auto mounts = MountTable::parse (juce::File ("/proc/self/mountinfo").loadFileAsString());
    const auto* holder = MountTable::holding (path, mounts);
    return holder != nullptr ? holder->device + " " + holder->mountPoint : path.getFullPathName();
}

bool runBoundedProbe (const juce::File& path, std::function<void()> probe)
{
    auto& stuck = stuckProbes();
    const auto mount = mountHolding (path).toStdString();
    std::unique_lock<std::mutex> lock (stuck.lock);

    // One stuck thread per dead mount is enough: more would only pile up in the kernel.
    if (stuck.countByMount.count (mount) > 0)
        return false;

    auto run = std::make_shared<ProbeRun>();

    try
    {
        // Detached: a thread blocked in the kernel cannot be cancelled, and joining it would
        // hold up whoever waits, process exit included. The kernel ends it with the process.
        std::thread ([run, mount, &stuck, probe = std::move (probe)]
                     {
                         probe();
                         const std::lock_guard<std::mutex> done (stuck.lock);
                         run->returned = true;

                         if (run->abandoned && --stuck.countByMount[mount] == 0)
                             stuck.countByMount.erase (mount);

                         run->returnedSignal.notify_all();
                     })
            .detach();
    }
    catch (const std::system_error&)
    {
        return false;
    }

    if (run->returnedSignal.wait_for (lock, std::chrono::milliseconds (probeTimeoutMs), [&run] { return run->returned; }))
        return true;

    run->abandoned = true;
    ++stuck.countByMount[mount];
    return false;
}

int readAccessMask (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return 0;

    const auto* name = path.toRawUTF8();
    const auto granted = [name] (int mode) { return faccessat (AT_FDCWD, name, mode, AT_EACCESS) == 0; };

    return 8 + (granted (X_OK) ? 1 : 0) + (granted (W_OK) ? 2 : 0) + (granted (R_OK) ? 4 : 0);
}

VolumeFacts probeVolume (const juce::File& folder)
{
    const auto facts = probeWithin<VolumeFacts> (folder, [folder]
    {
        auto measured = folder;
        while (! measured.isDirectory() && measured.getParentDirectory() != measured)
            measured = measured.getParentDirectory();

        VolumeFacts found;
        found.responding = true;
        struct statvfs volume {};

        if (statvfs (measured.getFullPathName().toRawUTF8(), &volume) == 0)
        {
            found.totalBytes = (juce::int64) volume.f_blocks * (juce::int64) volume.f_frsize;
            found.freeBytes = (juce::int64) volume.f_bavail * (juce::int64) volume.f_frsize;
        }

        found.accessMask = readAccessMask (measured.getFullPathName());
        return found;
    });

    return facts.value_or (VolumeFacts {});
}
} // namespace Solvi
