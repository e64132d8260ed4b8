// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemUptime.h"

#include <time.h>

namespace Solvi
{
// Reads CLOCK_BOOTTIME and cuts nanoseconds down to whole milliseconds: 2 s and 345678901 ns give
// 2345.
juce::int64 systemUptimeMilliseconds()
{
    timespec now {};

    if (clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return 0;

    return (juce::int64) now.tv_sec * 1000 + now.tv_nsec / 1000000;
}
} // namespace Solvi
