// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

namespace Depot
{
/** Writes a complete content root: catalog.json, the products' folders with their files
    and installers, icons in every image format, version histories and the update files.

    "demo" is a few hundred MB (files from 1 KB to 100 MB); "small" has the same products
    with every file shrunk, a few MB in all, for tests. Content is deterministic. */
bool writeDemoContent (const std::filesystem::path& root, const std::string& size,
                       const std::string& installerStub, const std::string& appVersion);
} // namespace Depot
