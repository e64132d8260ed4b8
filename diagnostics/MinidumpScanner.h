// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Solvi
{
/** A module named in a minidump's module list. */
struct MinidumpModule
{
    std::string name;    // the module's path, UTF-8
    std::string version; // "major.minor.build" from its fixed file version
};

/** Reads the module list of an MDMP file held in memory.

    Anything that is not a minidump (shorter than its header, another signature) gives no
    modules; a stream, module or name that does not lie wholly inside the data is skipped.
    No input makes it read outside `data`.
*/
std::vector<MinidumpModule> readMinidumpModules (const uint8_t* data, size_t size);
} // namespace Solvi
