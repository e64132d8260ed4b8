// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Depot
{
/** The regular file that a request path names inside `folder`, or nothing.

    Refused: "." and ".." segments, backslashes, NUL bytes, and anything whose real path
    (symbolic links resolved) is not inside the real path of `folder`. So a request can
    never reach a file outside the folder it was meant for. */
std::optional<std::filesystem::path> resolveInside (const std::filesystem::path& folder,
                                                    const std::string& relativePath);
} // namespace Depot
