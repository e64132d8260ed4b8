// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/DocumentSignature.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Depot
{
/** Documents signed offline (depot-content --sign-root), kept in the content root so that
    the server can hand them out without holding the private key.

    Each is one file, <root>/signed/<kind with "/" as "-">.signed ("file-list-1001.signed"):
    the signature header line as it is sent, an empty line, then the signed body. One
    file, replaced by a rename, means a reader never pairs one signing's header with
    another's body. The folder and its files are writable by their owner only. */
struct StoredDocument
{
    std::string header; // the X-Solvi-Signature value
    Solvi::Signing::Envelope envelope;
    std::string body;
};

std::filesystem::path storedDocumentFile (const std::filesystem::path& contentRoot, const std::string& kind);

/** Writes `body` with its signature; false with `problem` said when it could not. */
bool storeSignedDocument (const std::filesystem::path& contentRoot, const Solvi::Signing::Envelope& envelope,
                          std::string_view body, std::string& problem);

/** The stored document of `kind`; nothing when there is none or it cannot be read as one
    signed for that kind. */
std::optional<StoredDocument> readStoredDocument (const std::filesystem::path& contentRoot, const std::string& kind);
} // namespace Depot
