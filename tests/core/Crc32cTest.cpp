// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using namespace Solvi;

TEST (Crc32c, KnownValues)
{
    EXPECT_EQ (Crc32c::of ("123456789", 9), 0xe3069283u);
    EXPECT_EQ (Crc32c::of ("", 0), 0u);

    std::vector<std::uint8_t> zeros (32, 0), ones (32, 0xff);
    EXPECT_EQ (Crc32c::of (zeros.data(), zeros.size()), 0x8a9136aau); // RFC 3720 B.4
    EXPECT_EQ (Crc32c::of (ones.data(), ones.size()), 0x62a8ab43u);
}

TEST (Crc32c, EveryImplementationAgreesOnOddLengthsAndAlignments)
{
    std::mt19937 random (20261213);
    std::vector<std::uint8_t> buffer (200000 + 64);
    for (auto& b : buffer)
        b = (std::uint8_t) random();

    const auto implementations = crc32c::availableImplementations();
    ASSERT_FALSE (implementations.empty());

   #if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_NE (crc32c::hardwareUpdate(), nullptr) << "every supported processor has CRC instructions";
   #endif

    // Lengths around every block, fold and prefetch boundary, plus random ones.
    std::vector<size_t> lengths { 0, 1, 7, 8, 9, 255, 511, 512, 527, 575, 767, 768, 769, 1000, 8703, 8704, 8705, 24575, 24576, 24577, 49153, 200000 };
    for (int i = 0; i < 40; ++i)
        lengths.push_back (random() % 200000);

    for (auto length : lengths)
        for (size_t offset : { 0, 1, 3, 7, 13 })
        {
            const auto* data = buffer.data() + offset;
            const auto reference = ~crc32c::updateSoftware (0xffffffffu, data, length);

            for (const auto& impl : implementations)
                EXPECT_EQ (~impl.update (0xffffffffu, data, length), reference)
                    << impl.name << " length " << length << " offset " << offset;
        }
}

TEST (Crc32c, PiecesGiveTheChecksumOfTheWhole)
{
    std::mt19937 random (7);
    std::vector<std::uint8_t> buffer (100003);
    for (auto& b : buffer)
        b = (std::uint8_t) random();

    Crc32c pieces;
    for (size_t pos = 0; pos < buffer.size();)
    {
        const auto size = std::min<size_t> (random() % 30000, buffer.size() - pos);
        pieces.update (buffer.data() + pos, size);
        pos += size;
    }

    EXPECT_EQ (pieces.value(), Crc32c::of (buffer.data(), buffer.size()));

    pieces.reset();
    EXPECT_EQ (pieces.value(), 0u);
}

TEST (Crc32c, ShiftOverZerosEqualsFeedingZeros)
{
    std::vector<std::uint8_t> zeros (5000, 0);

    for (size_t n : { 0, 1, 8, 256, 4999 })
        EXPECT_EQ (crc32c::shiftOverZeros (0x12345678u, n), crc32c::updateSoftware (0x12345678u, zeros.data(), n)) << n;
}
} // namespace
