// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/JsonReply.h"

#include "common/DocumentSignature.h"
#include "common/ServerJson.h"
#include "modules/Network/CurlInputStream.h"

#include <algorithm>
#include <string>

namespace Solvi
{
namespace
{
JsonReply fetch (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs,
                 juce::int64 maxBodyBytes, bool keepText)
{
    JsonReply reply;
    CurlInputStream stream (url, false);

    if (extraHeaders.isNotEmpty())
        stream.addRequestHeaders (extraHeaders);

    stream.setTimeout (connectTimeoutMs);
    stream.setTransferTimeout (deadlineMs);
    stream.setMaxBodyBytes (maxBodyBytes);

    if (! stream.connect (nullptr))
    {
        reply.transportError = stream.getErrorText();
        return reply;
    }

    reply.status = juce::jmax (0, stream.getStatusCode());
    reply.signature = stream.getResponseHeaders().getValue (Signing::headerName, {}).trim();

    std::string text;
    // A body of known length is given its room at once: grown by doubling, a file list of
    // 20 MB would for a moment need room for 48.
    if (const auto length = stream.getTotalLength(); length > 0 && length <= maxBodyBytes)
        text.reserve ((size_t) length);
    char buffer[16384];
    // Only once the outermost object or array has closed is a parse worth trying: a test
    // of the last character alone said yes wherever a piece ended after an inner "}".
    JsonNesting nesting;

    for (;;)
    {
        const auto count = stream.readSome (buffer, (int) sizeof (buffer));
        if (count <= 0)
            break;

        text.append (buffer, (size_t) count);
        const auto wasClosed = nesting.hasClosed();
        nesting.feed (buffer, (size_t) count);
        const auto complete = ! wasClosed && nesting.hasClosed();

        if ((juce::int64) text.size() > maxBodyBytes)
        {
            reply.bodyError = bodyTooLargeText (maxBodyBytes);
            return reply;
        }

        if (complete && keepText)
        {
            reply.body = std::move (text);
            return reply;
        }

        if (complete)
            if (auto document = parseServerJson (text); ! document.is_discarded())
            {
                reply.document = std::move (document);
                reply.body = std::move (text);
                return reply;
            }
    }

    // The body ended without a complete object or array: a plain value, or nothing usable.
    reply.document = parseServerJson (text);
    if (reply.hasDocument())
        reply.body = std::move (text);

    if (! reply.hasDocument())
    {
        reply.transportError = stream.getErrorText();

        if (reply.status == 0 && reply.transportError.isEmpty())
            reply.transportError = "no reply";

        reply.bodyError = text.empty() ? juce::String ("an empty reply")
                                       : "not JSON: " + juce::String::fromUTF8 (text.data(), (int) std::min<size_t> (text.size(), 60)).quoted();
    }

    return reply;
}
} // namespace

JsonReply fetchJson (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs,
                     juce::int64 maxBodyBytes)
{
    return fetch (url, extraHeaders, connectTimeoutMs, deadlineMs, maxBodyBytes, false);
}

JsonReply fetchJsonText (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs,
                         juce::int64 maxBodyBytes)
{
    return fetch (url, extraHeaders, connectTimeoutMs, deadlineMs, maxBodyBytes, true);
}
} // namespace Solvi
