// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>

namespace Solvi
{
/** Writes a minidump (MDMP) of the calling thread from inside a signal handler.

    The dump holds system information, the exception (signal, code, fault address), the
    crashing thread's registers and the top of its stack, and the module list read from
    /proc/self/maps, in which the executable carries the application's version as its file
    version. Everything that cannot be done safely while crashing is done by prepare().
*/
struct MinidumpWriter
{
    /** Remembers the executable's path, the version ("3.0.23") and the system description.
        Call once at start-up, outside any signal handler. */
    static void prepare (const char* applicationVersion);

    /** Writes the dump to `fd`. Uses only static memory and async-signal-safe system calls;
        `context` is the handler's ucontext_t. False when a write failed. */
    static bool write (int fd, int signal, const siginfo_t* info, const void* context);
};
} // namespace Solvi
