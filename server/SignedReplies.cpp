// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignedReplies.h"

#include "FileListDocument.h"
#include "Reply.h"
#include "StoredSignatures.h"
#include "TextHelpers.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace Depot
{
namespace
{
    std::int64_t nextVersion (ServerContext& context)
    {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds> (
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        auto last = context.lastSignedVersion.load();
        std::int64_t next;
        do
            next = std::max<std::int64_t> (now, last + 1);
        while (! context.lastSignedVersion.compare_exchange_weak (last, next));
        return next;
    }

    void sendSigned (httplib::Response& response, ServerContext& context, std::string body, const std::string& kind)
    {
        if (context.signer)
        {
            const auto version = nextVersion (context);
            const auto envelope = context.signer->sign (body, kind, version, version / 1000 + signedValiditySeconds);
            response.set_header (Solvi::Signing::headerName, Solvi::Signing::formatHeader (envelope));
        }
        response.status = 200;
        sendBody (response, "application/json", BodySource::fromText (std::move (body)));
    }
} // namespace

void sendSignedJson (httplib::Response& response, ServerContext& context, const nlohmann::json& json,
                     const std::string& kind)
{
    sendSigned (response, context, documentBytes (json), kind);
}

void sendContentDocument (httplib::Response& response, ServerContext& context, std::string body, const std::string& kind)
{
    const auto stored = readStoredDocument (context.contentRoot, kind);
    if (! stored)
        return sendSigned (response, context, std::move (body), kind);

    const auto now = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    const bool current = stored->body == body;
    const bool expired = stored->envelope.expires <= now;
    if (current && (! expired || ! context.signer))
    {
        // An expired one is still the publisher's word on this content: the client says it
        // is stale, which is the truth about a root nobody signed again.
        if (expired)
            std::cerr << "depot-server: the offline signature of " << kind << " expired on "
                      << isoUtcTime (static_cast<std::time_t> (stored->envelope.expires)) << "; sign the content again\n";
        response.set_header (Solvi::Signing::headerName, stored->header);
        response.status = 200;
        return sendBody (response, "application/json", BodySource::fromText (std::move (body)));
    }

    // Never the old signature for other bytes: a client would refuse it as forged, and
    // rightly, since nobody with the offline key vouched for this content.
    if (! context.signer)
        std::cerr << "depot-server: " << kind << " goes out unsigned: the content changed after it was signed offline, "
                  << "and this server holds no signing key\n";
    sendSigned (response, context, std::move (body), kind);
}
} // namespace Depot
