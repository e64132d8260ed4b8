// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileListCache.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace Depot
{
/** A product's file list as clients read it: {"files": [...], "last_modification",
    "total_length"}. It depends on the content alone, never on the request, so the server
    and depot-content's offline signing make the same bytes from the same folder. */
nlohmann::json fileListDocument (const ProductFileList& list);

/** The kind a product's file list is signed as: "file-list/<id>". */
std::string fileListKind (std::uint32_t productId);

/** A document's bytes as they travel, and so as they are signed. */
std::string documentBytes (const nlohmann::json& document);
} // namespace Depot
