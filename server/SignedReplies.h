// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ServerContext.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace Depot
{
/** How long a signed document stays fresh: a client that is still handed the same one
    after this is looking at a server that has stopped publishing. */
inline constexpr std::int64_t signedValiditySeconds = 7 * 24 * 3600;

/** Sends `json` as sendJson does; with a publisher key, the exact body bytes are signed
    for `kind` and the signature goes out in the X-Solvi-Signature header. */
void sendSignedJson (httplib::Response& response, ServerContext& context, const nlohmann::json& json,
                     const std::string& kind);

/** Sends a document that depends on the content alone (a product's file list, `body` as
    fileListDocument makes it). When the content root holds it signed offline for exactly
    these bytes, that signature goes out, so the private key need not be on this machine;
    an offline signature that has expired gives way to the server's own key if it has one.
    Otherwise it goes out as sendSignedJson sends it: signed now by the server's key, or,
    with none here, unsigned, with the reason in the server's log. */
void sendContentDocument (httplib::Response& response, ServerContext& context, std::string body,
                          const std::string& kind);
} // namespace Depot
