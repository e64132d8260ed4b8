// SPDX-License-Identifier: GPL-3.0-or-later
// The hash made on the hashing thread is the hash of the bytes in the order given, across
// batch boundaries, resets and many hashes fed at once.
#include "products/BackgroundSha256.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
Solvi::Sha256::Digest directly (const std::vector<char>& bytes)
{
    Solvi::Sha256 hash;
    hash.update (bytes.data(), bytes.size());
    return hash.digest();
}

std::vector<char> bytesOf (std::size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<char> bytes (size);
    for (auto& b : bytes)
        b = (char) random();
    return bytes;
}

TEST (BackgroundSha256, MatchesTheDirectHashAcrossBatchesPiecesAndResets)
{
    constexpr std::size_t mib = 1 << 20;
    for (const auto size : { std::size_t (0), std::size_t (1), mib - 1, mib, mib + 1, 5 * mib + 12345 })
        for (const auto piece : { std::size_t (1000), std::size_t (16384), 3 * mib })
        {
            SCOPED_TRACE (std::to_string (size) + " bytes in pieces of " + std::to_string (piece));
            const auto bytes = bytesOf (size, (unsigned) (size + piece));
            BackgroundSha256 hash;

            // A first attempt cut off and started again, as a transfer does.
            hash.update (bytes.data(), std::min (size, 2 * mib + 7));
            hash.reset();
            for (std::size_t at = 0; at < size; at += piece)
                hash.update (bytes.data() + at, std::min (piece, size - at));
            EXPECT_EQ (hash.digest(), directly (bytes));
        }
}

TEST (BackgroundSha256, PiecesOfEverySizeKeepTheirOrder)
{
    // A large piece that no longer fits the first part hashed in place, then small ones
    // that would: they must follow it, not overtake it.
    const auto bytes = bytesOf (3 << 20, 7);
    const std::size_t sizes[] = { 200000, 100000, 10000, 1, 65536, 300000, 5 };
    BackgroundSha256 hash;
    std::size_t at = 0;
    for (int i = 0; at < bytes.size(); ++i)
    {
        const auto size = std::min (sizes[(std::size_t) i % std::size (sizes)], bytes.size() - at);
        hash.update (bytes.data() + at, size);
        at += size;
    }
    EXPECT_EQ (hash.digest(), directly (bytes));
}

TEST (BackgroundSha256, HashesFedFromManyThreadsStayApart)
{
    std::vector<std::thread> feeders;
    std::vector<char> matched (8, 0); // not vector<bool>, whose bits the threads would share
    for (int i = 0; i < 8; ++i)
        feeders.emplace_back ([i, &matched]
                              {
                                  const auto bytes = bytesOf ((std::size_t) (3 << 20) + (std::size_t) i * 4097, (unsigned) i);
                                  BackgroundSha256 hash;
                                  for (std::size_t at = 0; at < bytes.size(); at += 65536)
                                      hash.update (bytes.data() + at, std::min<std::size_t> (65536, bytes.size() - at));
                                  matched[(size_t) i] = hash.digest() == directly (bytes) ? 1 : 0;
                              });
    for (auto& feeder : feeders)
        feeder.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (matched[(size_t) i]) << i;
}
} // namespace
