// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The process-wide handler of fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).

    It runs on an alternate signal stack (the installing thread's), writes a minidump to the
    file named at installation and then lets the signal take its default action, so that
    the faulting code never runs again. Stays installed for the process life.
*/
struct CrashHandler
{
    /** Installs the handler, or only changes the dump file when it is installed already.
        False, with nothing installed, when the path is longer than the handler's buffer. */
    static bool install (const juce::File& dumpFile, const juce::String& applicationVersion);
};
} // namespace Solvi
