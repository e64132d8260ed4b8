// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-32C speed against the plain memory-read speed of the same machine: the checksum
// cannot go faster than the bytes arrive, so the read loop is the physical limit.
#include "common/Crc32c.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::size_t bigSize = std::size_t (1) << 30;
constexpr std::size_t smallSize = 64 * 1024;

/** The best of several runs, in GB/s (10^9 bytes per second). */
template <typename Work>
double bestRate (std::size_t bytesPerRun, int runs, Work&& work)
{
    double best = 0;

    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        work();
        const std::chrono::duration<double> seconds = Clock::now() - start;
        best = std::max (best, (double) bytesPerRun / seconds.count() / 1e9);
    }

    return best;
}

volatile std::uint64_t sink; // keeps results alive so no loop is optimised away

std::uint64_t sumWords (const std::uint8_t* data, std::size_t size)
{
    const auto* words = reinterpret_cast<const std::uint64_t*> (data);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size / 8; ++i)
        sum += words[i];
    return sum;
}
} // namespace

int main()
{
    // 64-byte aligned, every page touched before timing.
    std::unique_ptr<std::uint8_t[], void (*) (void*)> big (static_cast<std::uint8_t*> (std::aligned_alloc (64, bigSize)), std::free);
    for (std::size_t i = 0; i < bigSize; ++i)
        big[i] = (std::uint8_t) (i * 2654435761u >> 13);

    const auto memory = bestRate (bigSize, 5, [&] { sink = sumWords (big.get(), bigSize); });
    const auto crcBig = bestRate (bigSize, 5, [&] { sink = Solvi::Crc32c::of (big.get(), bigSize); });

    // 64 KiB pieces chained into one checksum, the size a download arrives in; the
    // same 64 KiB stays in the cache.
    constexpr int chained = 16384; // 1 GiB in all
    const auto crcSmall = bestRate (smallSize * chained, 5, [&]
    {
        Solvi::Crc32c crc;
        for (int i = 0; i < chained; ++i)
            crc.update (big.get(), smallSize);
        sink = crc.value();
    });

    std::printf ("crc32c implementation: %s\n", Solvi::crc32c::activeImplementation().name);
    std::printf ("memory read 1 GiB: %.2f GB/s\n", memory);
    std::printf ("crc32c 1 GiB: %.2f GB/s\n", crcBig);
    std::printf ("crc32c 64 KiB chained: %.2f GB/s\n", crcSmall);
    std::printf ("crc32c 1 GiB / memory read: %.2f ratio\n", crcBig / memory);
    return 0;
}
