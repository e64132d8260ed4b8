// SPDX-License-Identifier: GPL-3.0-or-later
#include "MinidumpFixture.h"

#include <gtest/gtest.h>

namespace Solvi::test
{
// Builds small minidumps in memory and puts them on disk for the tests. makeMinidump lays out the
// header, stream directory, two streams and module names through put32, which stores little-endian
// values and grows the buffer with zeros as needed. get32 reads the same byte order back, and
// writeDump saves a buffer with a chosen modification time.
void put32 (std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    if (bytes.size() < offset + 4)
        bytes.resize (offset + 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (uint8_t) (value >> (8 * i));
}

uint32_t get32 (const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    // Goes from the highest byte down; at() throws if one of the four lies outside the buffer.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes.at (offset + (size_t) i);
    return value;
}

std::vector<uint8_t> makeMinidump (const std::vector<FixtureModule>& modules)
{
    std::vector<uint8_t> bytes;
    put32 (bytes, 0, 0x504d444d);
    put32 (bytes, 4, 0xa793);
    put32 (bytes, 8, 2);  // streams
    put32 (bytes, 12, 32); // directory

    // an unrelated stream first (system information, zero-filled), then the module list
    const uint32_t systemInfoAt = 32 + 2 * 12, moduleListAt = systemInfoAt + 56;
    // A 4-byte count and 108 bytes for each module: two modules give 220 bytes.
    const auto moduleListSize = 4 + 108 * (uint32_t) modules.size();
    put32 (bytes, 32, 7);
    put32 (bytes, 36, 56);
    put32 (bytes, 40, systemInfoAt);
    put32 (bytes, 44, 4);
    put32 (bytes, 48, moduleListSize);
    put32 (bytes, 52, moduleListAt);

    put32 (bytes, moduleListAt, (uint32_t) modules.size());
    // Makes room for all records at once, so fields not set below read as 0 and the names start
    // after the last record.
    bytes.resize (moduleListAt + moduleListSize);
    auto nameAt = moduleListAt + moduleListSize;
    for (size_t i = 0; i < modules.size(); ++i)
    {
        const auto record = moduleListAt + 4 + 108 * i;
        put32 (bytes, record + 20, nameAt);
        put32 (bytes, record + 24, 0xfeef04bd);
        put32 (bytes, record + 32, modules[i].versionMs);
        put32 (bytes, record + 36, modules[i].versionLs);

        const auto& name = modules[i].name;
        // The length is in bytes, two per character and without the terminator: "/a" gives 4.
        put32 (bytes, nameAt, (uint32_t) name.size() * 2);
        for (size_t k = 0; k < name.size(); ++k)
        {
            bytes.resize (nameAt + 4 + 2 * k + 2);
            bytes[nameAt + 4 + 2 * k] = (uint8_t) name[k];
        }
        bytes.resize (nameAt + 4 + 2 * name.size() + 2);
        nameAt = (uint32_t) bytes.size();
    }
    return bytes;
}

std::vector<uint8_t> makeMinidump (uint16_t major, uint16_t minor, uint16_t build)
{
    // Version 3.0.23 becomes 0x00030000 and 0x00170000.
    return makeMinidump ({ { "/opt/solvi/solvi-depot", (uint32_t) major << 16 | minor, (uint32_t) build << 16 } });
}

void writeDump (const juce::File& file, const std::vector<uint8_t>& bytes, juce::int64 modifiedMs)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    // Set last, since writing the data would replace it.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (modifiedMs)));
}
} // namespace Solvi::test
