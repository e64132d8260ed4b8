// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace
{
using namespace Solvi;

// Holds the CRC-32C code to published values, then to itself: each implementation against the
// software one, pieces against the whole, files and mappings against the same bytes in memory.
// Crc32c gives finished checksums, while the free update functions take and return the raw
// register, which starts at 0xffffffff and is inverted at the end. That is why ~ appears wherever
// the two kinds meet.
TEST (Crc32c, KnownValues)
{
    EXPECT_EQ (Crc32c::of ("123456789", 9), 0xe3069283u);
    // With no bytes the starting register 0xffffffff is only inverted, which gives 0.
    EXPECT_EQ (Crc32c::of ("", 0), 0u);

    std::vector<std::uint8_t> zeros (32, 0), ones (32, 0xff);
    EXPECT_EQ (Crc32c::of (zeros.data(), zeros.size()), 0x8a9136aau); // RFC 3720 B.4
    EXPECT_EQ (Crc32c::of (ones.data(), ones.size()), 0x62a8ab43u);
}

TEST (Crc32c, EveryImplementationAgreesOnOddLengthsAndAlignments)
{
    // A fixed seed, so that a failure comes back with the same bytes and lengths.
    std::mt19937 random (20261213);
    // The longest length below is 4 MiB + 8192; the 64 bytes on top leave room for the largest
    // offset, 13.
    std::vector<std::uint8_t> buffer ((4u << 20) + 8192 + 64);
    for (auto& b : buffer)
        b = (std::uint8_t) random();

    const auto implementations = crc32c::availableImplementations();
    ASSERT_FALSE (implementations.empty());

   #if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_NE (crc32c::hardwareUpdate(), nullptr) << "every supported processor has CRC instructions";
   #endif

    // Lengths around every block, fold, prefetch and two-stream boundary, plus random ones.
    std::vector<size_t> lengths { 0, 1, 7, 8, 9, 255, 511, 512, 527, 575, 767, 768, 769, 1000, 8703, 8704, 8705, 24575, 24576,
                                  24577, 49153, 200000, (2u << 20) - 1, 2u << 20, (2u << 20) + 1, (2u << 20) + 8705,
                                  (4u << 20) + 777, (4u << 20) + 8192 };
    for (int i = 0; i < 40; ++i)
        lengths.push_back (random() % 200000);

    for (auto length : lengths)
        for (size_t offset : { 0, 1, 3, 7, 13 })
        {
            const auto* data = buffer.data() + offset;
            // The software version is the yardstick, computed afresh for each length and offset.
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
        // A piece may be empty, which must leave the checksum alone; the last one is cut to what
        // remains.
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

    // Raw registers on both sides, with no inversion. Shifting over zeros is what lets checksums
    // of neighbouring pieces be joined without reading the bytes again.
    for (size_t n : { 0, 1, 8, 256, 4999 })
        EXPECT_EQ (crc32c::shiftOverZeros (0x12345678u, n), crc32c::updateSoftware (0x12345678u, zeros.data(), n)) << n;
}

/** A file of random bytes in the temporary folder, removed with the object. */
struct TemporaryFile
{
    explicit TemporaryFile (size_t size) : bytes (size)
    {
        std::mt19937 random ((unsigned) size);
        for (auto& b : bytes)
            b = (std::uint8_t) random();
        // mkstemp() writes the final name over the X's, so this must be a writable array, and the
        // path is taken only afterwards.
        char name[] = "/tmp/crc32c-file-XXXXXX";
        descriptor = ::mkstemp (name);
        path = name;
        // The write leaves the descriptor at the end of the file. An EXPECT, because gtest's
        // ASSERT macros return and cannot stand in a constructor.
        EXPECT_EQ (::write (descriptor, bytes.data(), size), (ssize_t) size);
    }

    ~TemporaryFile()
    {
        ::close (descriptor);
        ::unlink (path.c_str());
    }

    std::vector<std::uint8_t> bytes;
    std::string path;
    int descriptor = -1;
};

TEST (Crc32c, FilesGiveTheChecksumOfTheirBytesReadOrMapped)
{
    // Below the size from which files are mapped, and above it with a part window at the end.
    for (const size_t size : { (size_t) 0, (size_t) 5000, (size_t) (1 << 20) - 1, (size_t) (17 << 20) + 3 })
    {
        const TemporaryFile file (size);
        // A negative limit means the whole file, and one beyond the end stops at the end: 5000
        // bytes give 5000, 2500 and 5000. All three runs share one descriptor, so each has to
        // start at byte 0 by itself.
        for (const std::int64_t limit : { (std::int64_t) -1, (std::int64_t) size / 2, (std::int64_t) size + 10 })
        {
            Crc32c crc;
            const auto expected = std::min<std::int64_t> (limit < 0 ? (std::int64_t) size : limit, (std::int64_t) size);
            EXPECT_EQ (crc.updateFromFile (file.descriptor, limit, 4096), expected) << size << " limit " << limit;
            EXPECT_EQ (crc.value(), Crc32c::of (file.bytes.data(), (size_t) expected)) << size << " limit " << limit;
        }
    }
}

TEST (Crc32c, AMappingThatLosesItsPagesGivesNoChecksumAndTheProcessGoesOn)
{
    const TemporaryFile file (3 * 4096);
    auto* mapping = static_cast<const std::uint8_t*> (::mmap (nullptr, 3 * 4096, PROT_READ, MAP_SHARED, file.descriptor, 0));
    ASSERT_NE (mapping, MAP_FAILED);

    EXPECT_EQ (crc32c::updateFromMapping (0xffffffffu, mapping, 3 * 4096), ~Crc32c::of (file.bytes.data(), 3 * 4096));

    // The mapping keeps its three pages, but the last two no longer have a file behind them, and
    // touching them raises SIGBUS.
    ASSERT_EQ (::ftruncate (file.descriptor, 4096), 0);
    EXPECT_EQ (crc32c::updateFromMapping (0xffffffffu, mapping, 3 * 4096), std::nullopt);
    // The first page is still backed, so a checksum kept within it succeeds even after the failure
    // before.
    EXPECT_EQ (crc32c::updateFromMapping (0xffffffffu, mapping, 4096), ~Crc32c::of (file.bytes.data(), 4096)) << "the guard is set again";

    // Outside a guarded checksum the signal still ends the process, as it would without one.
    EXPECT_DEATH ((void) *(volatile const std::uint8_t*) (mapping + 2 * 4096), "");
    ::munmap (const_cast<std::uint8_t*> (mapping), 3 * 4096);
}
} // namespace
