// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Solvi::bench
{
using Clock = std::chrono::steady_clock;

inline double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The middle value, or the mean of the two middle ones; 0 for none. */
inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

/** The peak of this program's own resident memory, in KiB (0 when unknown). Not
    getrusage's: a program started by another takes over, at its exec, the peak of the
    memory it was forked or spawned from, so a small client started by a benchmark that
    holds 100,000 files' lists reported the benchmark's own peak. */
inline long peakResidentKiB()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::strtol (line.c_str() + 6, nullptr, 10);
    return 0;
}
} // namespace Solvi::bench
