// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Milliseconds since the operating system started, suspended time included. */
juce::int64 systemUptimeMilliseconds();

/** Milliseconds since this process was started, on the same clock: the kernel's record of
    the start (/proc/self/stat), so that the time before main() counts too. Ten-millisecond
    steps of the start; -1 when the record cannot be read. */
double processAgeMilliseconds();
} // namespace Solvi
