// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Solvi::test
{
struct FixtureModule
{
    std::string name;
    uint32_t versionMs = 0, versionLs = 0;
};

/** A small well-formed MDMP file: header, a stream directory with an unrelated stream and
    the module list, and each module's name. */
std::vector<uint8_t> makeMinidump (const std::vector<FixtureModule>& modules);

/** A dump whose only module is "/opt/solvi/solvi-depot" of version major.minor.build. */
std::vector<uint8_t> makeMinidump (uint16_t major, uint16_t minor, uint16_t build);

/** Writes `bytes` to `file` and sets its modification time. */
void writeDump (const juce::File& file, const std::vector<uint8_t>& bytes, juce::int64 modifiedMs);

void put32 (std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint32_t get32 (const std::vector<uint8_t>& bytes, size_t offset);
} // namespace Solvi::test
