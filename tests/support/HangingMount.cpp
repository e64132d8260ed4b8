// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HangingMount.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Solvi::test
{
namespace
{
    bool isMounted (const juce::File& folder)
    {
        const auto needle = " " + folder.getFullPathName() + " ";
        return juce::File ("/proc/self/mountinfo").loadFileAsString().contains (needle);
    }

    juce::String whyFuseIsUnusable()
    {
        const auto device = open ("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0)
            return "/dev/fuse cannot be opened by this user (" + juce::String (strerror (errno)) + ")";
        close (device);

        if (access ("/usr/bin/fusermount3", X_OK) != 0)
            return "fusermount3 is not installed";
        return {};
    }

    void runFusermount (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();
        const char* argv[] = { "/usr/bin/fusermount3", "-u", "-z", "-q", path.c_str(), nullptr };
        pid_t child = 0;
        if (posix_spawn (&child, argv[0], nullptr, nullptr, const_cast<char**> (argv), environ) == 0)
            waitpid (child, nullptr, 0);
    }
} // namespace

HangingMount::HangingMount (int hangLimitMs)
{
    reason = whyFuseIsUnusable();
    if (reason.isNotEmpty())
        return;

    char name[] = "/tmp/solvi-hanging-XXXXXX";
    if (mkdtemp (name) == nullptr)
    {
        reason = "no folder for the mount point";
        return;
    }
    mountPoint = juce::File (name);

    program = std::make_unique<ChildProcess> (
        std::vector<std::string> { binary ("solvi-hangfs"), "-f", "-s", "-o", "fsname=solvi-hanging",
                                   mountPoint.getFullPathName().toStdString() },
        std::map<std::string, std::string> { { "PATH", "/usr/bin:/bin" } },
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("solvi-hangfs-output"));

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! isMounted (mountPoint) && program->isRunning() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    if (! isMounted (mountPoint))
        reason = "solvi-hangfs did not mount: " + program->output();

    watchdog = std::thread ([this, hangLimitMs]
    {
        std::unique_lock<std::mutex> waiting (lock);
        if (finished.wait_for (waiting, std::chrono::milliseconds (hangLimitMs), [this] { return done; }))
            return;

        forcedOpen = true;
        release();
    });
}

HangingMount::~HangingMount()
{
    if (watchdog.joinable())
    {
        {
            const std::lock_guard<std::mutex> ending (lock);
            done = true;
        }
        finished.notify_all();
        watchdog.join();
    }

    if (! forcedOpen)
        release();

    if (mountPoint != juce::File())
        rmdir (mountPoint.getFullPathName().toRawUTF8());
}

void HangingMount::release()
{
    if (mountPoint == juce::File())
        return;

    // Detached first: killing the program then fails every request still waiting in it.
    runFusermount (mountPoint);
    if (program != nullptr)
        program->sendSignal (SIGKILL);
}
} // namespace Solvi::test
