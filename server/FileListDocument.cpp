// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileListDocument.h"

#include "TextHelpers.h"

namespace Depot
{
nlohmann::json fileListDocument (const ProductFileList& list)
{
    nlohmann::json document = { { "last_modification", list.stamp },
                                { "files", nlohmann::json::array() },
                                { "total_length", list.totalLength } };
    for (const auto& file : list.files)
        document["files"].push_back ({ { "NAME", file.name },
                                       { "SIZE", file.size },
                                       { "CRC32C", file.crc32c },
                                       { "SHA256", file.sha256 },
                                       { "MTIME", isoUtcTime (file.modified) } });
    return document;
}

std::string fileListKind (std::uint32_t productId)
{
    return "file-list/" + std::to_string (productId);
}

std::string documentBytes (const nlohmann::json& document)
{
    // Bytes that are not UTF-8 (an echoed body, a file name) must not end the reply.
    return document.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace Depot
