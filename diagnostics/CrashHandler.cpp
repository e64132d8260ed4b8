// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/CrashHandler.h"

#include "diagnostics/MinidumpWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace Solvi
{
namespace
{
    constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };

    // Prepared at installation: nothing is allocated or converted while crashing.
    char dumpPath[PATH_MAX];
    std::atomic<bool> crashing { false };

    alignas (16) char alternateStack[64 * 1024];

    void endWithDefaultAction (int signal)
    {
        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);
        ::sigaction (signal, &defaultAction, nullptr);

        sigset_t unblocked;
        sigemptyset (&unblocked);
        sigaddset (&unblocked, signal);
        ::pthread_sigmask (SIG_UNBLOCK, &unblocked, nullptr);
        ::raise (signal);

        // Only reached when the default action does not end the process.
        ::_exit (128 + signal);
    }

    void handleFatalSignal (int signal, siginfo_t* info, void* context)
    {
        // One dump per process: a second thread crashing meanwhile waits for the first one
        // to end the process.
        if (crashing.exchange (true))
        {
            for (;;)
                ::pause();
        }

        const int fd = ::open (dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            MinidumpWriter::write (fd, signal, info, context);
            ::close (fd);
        }
        endWithDefaultAction (signal);
    }

    void useAlternateStack()
    {
        stack_t current = {};
        if (::sigaltstack (nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
            return; // the thread has one of its own

        stack_t stack = {};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof (alternateStack);
        ::sigaltstack (&stack, nullptr);
    }
} // namespace

bool CrashHandler::install (const juce::File& dumpFile, const juce::String& applicationVersion)
{
    static bool installed = false;

    const auto path = dumpFile.getFullPathName().toRawUTF8();
    if (std::strlen (path) >= sizeof (dumpPath))
        return false;

    if (installed)
    {
        // Not while a crash is being handled: the path must not change under the handler.
        if (! crashing.load())
            std::strcpy (dumpPath, path);
        return true;
    }

    std::strcpy (dumpPath, path);
    MinidumpWriter::prepare (applicationVersion.toRawUTF8());
    useAlternateStack();

    struct sigaction action = {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    for (auto signal : fatalSignals)
        sigaddset (&action.sa_mask, signal); // a fault inside the handler ends the process

    for (auto signal : fatalSignals)
        ::sigaction (signal, &action, nullptr);

    installed = true;
    return true;
}
} // namespace Solvi
