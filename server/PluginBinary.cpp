// SPDX-License-Identifier: GPL-3.0-or-later
#include "PluginBinary.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace Depot
{
namespace
{
    // Builds small plug-in files with a version block, appends them to an installer stub and reads
    // them back out. The packed file is stub, plug-in, file name, plug-in size in 8 bytes, name
    // size in 4 bytes, and the marker. readInstallerPayload() works backwards from the end, so it
    // never needs the length of the stub. packInstaller() and the reader must agree on this order
    // and on little-endian numbers.
    constexpr char magic[] = "SOLVIPKG";
    // The marker's eight characters without the terminating zero, which is not written to the
    // file.
    constexpr std::size_t magicSize = 8;
    constexpr std::size_t trailerSize = 8 + 4 + magicSize;

    void putU32 (std::string& out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char> (value >> (8 * i));
    }

    // Starts at the highest byte and shifts down to the lowest. The cast to unsigned char stops
    // bytes from 0x80 up from being sign-extended into the value.
    std::uint64_t getLittleEndian (const std::string& bytes, std::size_t at, int width)
    {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char> (bytes[at + std::size_t (i)]);
        return value;
    }

    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string readAll (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
} // namespace

std::string pluginFile (const std::string& name, const std::string& version)
{
    // Parts the version does not name stay 0, so "1.4.2" is read as 1, 4, 2, 0.
    unsigned parts[4] = {};
    std::sscanf (version.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);

    std::string bytes = "Solvi demo plug-in " + name + " " + version + "\n";
    // Pads or cuts the text to 64 bytes, so the block starts at the same 4-byte aligned offset
    // whatever the length of the name.
    bytes.resize (64, '\0');

    putU32 (bytes, 0xfeef04bdu);                        // signature
    putU32 (bytes, 0x00010000u);                        // structure version
    // Two 16-bit parts share one number: "1.4.2" gives 0x00010004 here and 0x00020000 in the low
    // half. The mask keeps the second part from spilling into the first.
    putU32 (bytes, (parts[0] << 16) | (parts[1] & 0xffff)); // file version, high
    putU32 (bytes, (parts[2] << 16) | (parts[3] & 0xffff)); // file version, low
    putU32 (bytes, (parts[0] << 16) | (parts[1] & 0xffff)); // product version, high
    putU32 (bytes, (parts[2] << 16) | (parts[3] & 0xffff)); // product version, low
    putU32 (bytes, 0x3f);                               // flags mask
    putU32 (bytes, 0);                                  // flags
    putU32 (bytes, 0x00040004u);                        // VOS_NT_WINDOWS32, as the block is read everywhere
    putU32 (bytes, 2);                                  // VFT_DLL
    putU32 (bytes, 0);                                  // subtype
    putU32 (bytes, 0);                                  // date, high
    putU32 (bytes, 0);                                  // date, low

    // The 13 numbers end at byte 116; zeros fill the rest up to a fixed 4096.
    bytes.resize (4096, '\0');
    return bytes;
}

std::optional<std::string> packInstaller (const std::string& stubPath, const std::string& fileName,
                                          const std::string& plugin)
{
    auto bytes = readAll (stubPath);
    // A missing or empty stub gives nothing, as there would be no program to carry the plug-in.
    if (bytes.empty())
        return std::nullopt;

    bytes += plugin;
    bytes += fileName;
    const auto pluginSize = static_cast<std::uint64_t> (plugin.size());
    // Low half first, so that the two halves read back as one 8-byte little-endian number.
    putU32 (bytes, static_cast<std::uint32_t> (pluginSize));
    putU32 (bytes, static_cast<std::uint32_t> (pluginSize >> 32));
    putU32 (bytes, static_cast<std::uint32_t> (fileName.size()));
    bytes.append (magic, magicSize);
    return bytes;
}

std::optional<InstallerPayload> readInstallerPayload (const std::string& path)
{
    const auto bytes = readAll (path);
    // The size test must come first: with a shorter file the subtraction would wrap around.
    if (bytes.size() < trailerSize || bytes.compare (bytes.size() - magicSize, magicSize, magic) != 0)
        return std::nullopt;

    const auto trailer = bytes.size() - trailerSize;
    const auto pluginSize = getLittleEndian (bytes, trailer, 8);
    const auto nameSize = getLittleEndian (bytes, trailer + 8, 4);
    if (pluginSize + nameSize > trailer)
        return std::nullopt;

    // With a stub of 1000 bytes, a plug-in of 4096 and a name of 10, the trailer starts at 5106,
    // the name at 5096 and the plug-in at 1000.
    const auto nameStart = trailer - nameSize;
    return InstallerPayload { bytes.substr (nameStart, nameSize),
                              bytes.substr (nameStart - pluginSize, pluginSize) };
}
} // namespace Depot
