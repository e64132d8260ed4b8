// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuitSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
    // A signal handler may only write to a pipe; the message loop reads the other end.
    volatile std::sig_atomic_t writeEnd = -1;

    void onSignal (int)
    {
        if (writeEnd >= 0)
        {
            const char byte = 1;
            // The pipe does not block, so a full one drops the byte. That loses nothing: the bytes
            // already waiting wake the reader.
            [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
        }
    }
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequest)
    : onQuit (std::move (onQuitRequest))
{
    // Without a pipe both descriptors stay -1 and no handler is installed, which the destructor
    // recognises by the first one.
    if (pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    writeEnd = pipeFds[1];

    juce::LinuxEventLoop::registerFdCallback (pipeFds[0], [this] (int fd)
    {
        char buffer[16];
        // Empties the pipe, so several signals that arrived together make one request. The read
        // fails instead of waiting once nothing is left.
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}

        if (onQuit)
            onQuit();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    if (pipeFds[0] < 0)
        return;

    // The handlers go first, so no later signal writes to a closed descriptor.
    std::signal (SIGTERM, SIG_DFL);
    std::signal (SIGHUP, SIG_DFL);
    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback (pipeFds[0]);
    close (pipeFds[0]);
    close (pipeFds[1]);
}
} // namespace Solvi
