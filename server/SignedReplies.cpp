// SPDX-License-Identifier: GPL-3.0-or-later
#include "SignedReplies.h"

#include "Reply.h"

#include <algorithm>
#include <chrono>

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
} // namespace

void sendSignedJson (httplib::Response& response, ServerContext& context, const nlohmann::json& json,
                     const std::string& kind)
{
    auto body = json.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (context.signer)
    {
        const auto version = nextVersion (context);
        const auto envelope = context.signer->sign (body, kind, version, version / 1000 + signedValiditySeconds);
        response.set_header (Solvi::Signing::headerName, Solvi::Signing::formatHeader (envelope));
    }
    response.status = 200;
    sendBody (response, "application/json", BodySource::fromText (std::move (body)));
}
} // namespace Depot
