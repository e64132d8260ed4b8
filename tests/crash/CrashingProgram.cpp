// SPDX-License-Identifier: GPL-3.0-or-later
// Arms the crash handler as the application does, then crashes in the way the first
// argument names. Prints "after the crash" only if the faulting code ran on.

#include "modules/CrashReports/CrashReporter.h"
#include "SolviVersion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
void writeThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

int recurse (volatile int depth)
{
    volatile char frame[1024];
    frame[0] = (char) depth;
    if (depth == -1)
        return frame[0];
    return recurse (depth + 1) + frame[0];
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: crashing_program null|abort|thread|overflow <dump folder>\n");
        return 2;
    }

    Solvi::CrashReporter reporter;
    reporter.setup ("depot", SOLVI_APP_NAME, SOLVI_APP_VERSION, juce::File (argv[2]), 999999,
                    "https://127.0.0.1:9/crash/");
    std::printf ("armed\n");
    std::fflush (stdout);

    const char* mode = argv[1];
    if (std::strcmp (mode, "null") == 0)
        writeThroughNull();
    else if (std::strcmp (mode, "abort") == 0)
        std::abort();
    else if (std::strcmp (mode, "thread") == 0)
        std::thread (writeThroughNull).join();
    else if (std::strcmp (mode, "overflow") == 0)
        std::printf ("%d\n", recurse (0));

    std::printf ("after the crash\n");
    return 0;
}
