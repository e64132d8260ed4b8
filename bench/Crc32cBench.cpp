// SPDX-License-Identifier: GPL-3.0-or-later
// CRC-32C speed against the plain memory-read speed of the same machine: the checksum
// cannot go faster than the bytes arrive, so the read loop is the physical limit.
#include "common/Crc32c.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

/** Sums the buffer as 64-bit words with eight independent sums, so the loop waits for
    memory, not for its own additions. */
std::uint64_t sumWords (const std::uint8_t* data, std::size_t size)
{
    const auto* words = reinterpret_cast<const std::uint64_t*> (data);
    std::uint64_t s[8] = {};

    for (std::size_t i = 0; i + 8 <= size / 8; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += words[i + (std::size_t) k];

    return s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + s[6] + s[7];
}
} // namespace

int main()
{
    // 64-byte aligned, every page touched before timing.
    std::unique_ptr<std::uint8_t[], void (*) (void*)> big (static_cast<std::uint8_t*> (std::aligned_alloc (64, bigSize)), std::free);
    for (std::size_t i = 0; i < bigSize; ++i)
        big[i] = (std::uint8_t) (i * 2654435761u >> 13);

    const auto memory = bestRate (bigSize, 5, [&] { sink = sumWords (big.get(), bigSize); });
    std::printf ("memory read 1 GiB: %.2f GB/s\n", memory);

    // 64 KiB pieces chained into one checksum, the size a download arrives in; the
    // same 64 KiB stays in the cache.
    constexpr int chained = 16384; // 1 GiB in all

    for (const auto& impl : Solvi::crc32c::availableImplementations())
    {
        const auto whole = bestRate (bigSize, 3, [&] { sink = impl.update (0xffffffffu, big.get(), bigSize); });
        const auto pieces = bestRate (smallSize * chained, 3, [&]
        {
            auto reg = 0xffffffffu;
            for (int i = 0; i < chained; ++i)
                reg = impl.update (reg, big.get(), smallSize);
            sink = reg;
        });

        const bool active = impl.update == Solvi::crc32c::activeImplementation().update;
        const auto prefix = active ? std::string ("crc32c") : "crc32c " + std::string (impl.name);
        std::printf ("%s 1 GiB: %.2f GB/s\n", prefix.c_str(), whole);
        std::printf ("%s 64 KiB chained: %.2f GB/s\n", prefix.c_str(), pieces);

        if (active)
            std::printf ("crc32c 1 GiB / memory read: %.2f ratio\n", whole / memory);
    }

    std::fprintf (stderr, "crc32c uses the %s implementation\n", Solvi::crc32c::activeImplementation().name);
    return 0;
}
