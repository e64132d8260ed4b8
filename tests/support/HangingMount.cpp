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
    outputs = mountPoint.getSiblingFile (mountPoint.getFileName() + "-output");

    program = std::make_unique<ChildProcess> (
        std::vector<std::string> { binary ("solvi-hangfs"), "-f", "-s", "-o", "fsname=solvi-hanging",
                                   mountPoint.getFullPathName().toStdString() },
        std::map<std::string, std::string> { { "PATH", "/usr/bin:/bin" } },
        outputs);

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! isMounted (mountPoint) && program->isRunning() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    if (! isMounted (mountPoint))
        reason = "solvi-hangfs did not mount: " + program->output();
    else
        waitForFirstRequest (deadline);

    watchdog = std::thread ([this, hangLimitMs]
    {
        std::unique_lock<std::mutex> waiting (lock);
        if (finished.wait_for (waiting, std::chrono::milliseconds (hangLimitMs), [this] { return done; }))
            return;

        forcedOpen = true;
        release();
    });
}

void HangingMount::waitForFirstRequest (juce::uint32 deadline)
{
    // A request the file system has taken waits uninterruptibly, and would keep whoever made
    // it from ending, even when killed; one still queued gives way to a fatal signal. So the
    // one taken request is this stand-alone stat's, and the code under test only queues,
    // as behind a network server that stopped reading.
    primer = std::make_unique<ChildProcess> (
        std::vector<std::string> { "/usr/bin/stat", mountPoint.getFullPathName().toStdString() },
        std::map<std::string, std::string> {}, outputs);

    while (! program->output().contains ("hanging") && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    if (! program->output().contains ("hanging"))
        reason = "solvi-hangfs never received a request";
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
    outputs.deleteRecursively();
}

void HangingMount::release()
{
    if (mountPoint == juce::File())
        return;

    // Killed first: that fails every request waiting in it, so that nothing, not even the
    // unmount, can wait on the mount any more.
    if (program != nullptr)
        program->sendSignal (SIGKILL);
    runFusermount (mountPoint);
}
} // namespace Solvi::test
