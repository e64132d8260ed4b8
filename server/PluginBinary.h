// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace Depot
{
/** The bytes of a stand-in plug-in: a small file carrying `version` ("1.4.2") in a
    VS_FIXEDFILEINFO block, 4-byte aligned, the way the application reads file versions. */
std::string pluginFile (const std::string& name, const std::string& version);

/** An installer: the stub executable with the plug-in file appended, to be written under
    `fileName` into the folder given by "/DIR=". */
std::optional<std::string> packInstaller (const std::string& stubPath, const std::string& fileName,
                                          const std::string& plugin);

struct InstallerPayload
{
    std::string fileName;
    std::string plugin;
};

/** What packInstaller appended to the executable at `path`. */
std::optional<InstallerPayload> readInstallerPayload (const std::string& path);
} // namespace Depot
