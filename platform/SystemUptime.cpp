// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemUptime.h"

#include <fstream>
#include <sstream>
#include <time.h>
#include <unistd.h>

namespace Solvi
{
juce::int64 systemUptimeMilliseconds()
{
    timespec now {};

    if (clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return 0;

    return (juce::int64) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

double processAgeMilliseconds()
{
    // The start time is field 22; the name in field 2 may hold spaces and parentheses, so
    // counting starts after its closing one. The file has no size to read it by.
    std::ifstream stream ("/proc/self/stat");
    const std::string stat ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    const auto nameEnd = stat.rfind (')');
    const auto ticksPerSecond = sysconf (_SC_CLK_TCK);
    if (nameEnd == std::string::npos || ticksPerSecond <= 0)
        return -1.0;

    std::istringstream fields (stat.substr (nameEnd + 1));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i)
    {
    }
    unsigned long long startTicks = 0;
    if (! (fields >> startTicks))
        return -1.0;

    timespec now {};
    if (clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return -1.0;

    const auto startSeconds = (double) startTicks / (double) ticksPerSecond;
    return ((double) now.tv_sec + (double) now.tv_nsec / 1.0e9 - startSeconds) * 1000.0;
}
} // namespace Solvi
