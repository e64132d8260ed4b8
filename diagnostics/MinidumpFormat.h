// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace Solvi::Minidump
{
/** The parts of the MDMP layout that the writer and the scanner share. Every number is
    little-endian; every offset ("RVA") counts from the start of the file. */

constexpr uint32_t signature = 0x504d444d; // "MDMP"
constexpr uint32_t formatVersion = 0xa793;

constexpr uint32_t headerSize = 32;
constexpr uint32_t directoryEntrySize = 12;
constexpr uint32_t headerStreamCount = 8;
constexpr uint32_t headerDirectoryOffset = 12;

enum StreamType : uint32_t
{
    threadListStream = 3,
    moduleListStream = 4,
    memoryListStream = 5,
    exceptionStream = 6,
    systemInfoStream = 7
};

constexpr uint32_t threadSize = 48;
constexpr uint32_t memoryDescriptorSize = 16;
constexpr uint32_t exceptionStreamSize = 168;
constexpr uint32_t systemInfoSize = 56;

/** One module record; its fixed version information starts at byte 24. */
constexpr uint32_t moduleSize = 108;
constexpr uint32_t moduleFileVersionMs = 24 + 8;
constexpr uint32_t moduleFileVersionLs = 24 + 12;
constexpr uint32_t fixedFileInfoSignature = 0xfeef04bd;

/** System information: the operating system is Linux as the minidump tools name it. */
constexpr uint32_t platformLinux = 0x8201;
constexpr uint16_t architectureAmd64 = 9;
constexpr uint16_t architectureArm64 = 12;

constexpr uint32_t amd64ContextSize = 1232;
constexpr uint32_t amd64ContextFull = 0x0010000f; // control, integer, segments, floating point
constexpr uint32_t arm64ContextSize = 912;
constexpr uint32_t arm64ContextIntegerOnly = 0x00400003; // control, integer
} // namespace Solvi::Minidump
