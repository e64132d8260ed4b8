// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/JsonReply.h"

#include "common/ServerJson.h"
#include "modules/Network/CurlInputStream.h"

#include <algorithm>
#include <string>

namespace Solvi
{
namespace
{
    /** Follows the brackets of a body as it arrives, to tell when the object or array it
        starts with has closed: only then is a parse worth trying. A test of the last
        character alone said yes wherever a piece happened to end after an inner "}", and
        each such try parsed everything read so far in vain. */
    class ClosingBracket
    {
    public:
        /** Takes the next bytes; true when the outermost object or array closes in them. */
        bool closesIn (const char* bytes, size_t size)
        {
            if (closed)
                return false;

            for (size_t i = 0; i < size && ! closed; ++i)
            {
                const auto c = bytes[i];
                if (inString)
                {
                    if (escaped)
                        escaped = false;
                    else if (c == '\\')
                        escaped = true;
                    else if (c == '"')
                        inString = false;
                }
                else if (c == '"')
                    inString = true;
                else if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    closed = true;
            }
            return closed;
        }

    private:
        int depth = 0;
        bool inString = false, escaped = false, closed = false;
    };
} // namespace

JsonReply fetchJson (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs,
                     juce::int64 maxBodyBytes)
{
    JsonReply reply;
    CurlInputStream stream (url, false);

    if (extraHeaders.isNotEmpty())
        stream.addRequestHeaders (extraHeaders);

    stream.setTimeout (connectTimeoutMs);
    stream.setTransferTimeout (deadlineMs);

    if (! stream.connect (nullptr))
    {
        reply.transportError = stream.getErrorText();
        return reply;
    }

    reply.status = juce::jmax (0, stream.getStatusCode());

    std::string text;
    char buffer[16384];
    ClosingBracket brackets;

    for (;;)
    {
        const auto count = stream.readSome (buffer, (int) sizeof (buffer));
        if (count <= 0)
            break;

        text.append (buffer, (size_t) count);
        const auto complete = brackets.closesIn (buffer, (size_t) count);

        if ((juce::int64) text.size() > maxBodyBytes)
        {
            reply.bodyError = bodyTooLargeText (maxBodyBytes);
            return reply;
        }

        if (complete)
            if (auto document = parseServerJson (text); ! document.is_discarded())
            {
                reply.document = std::move (document);
                return reply;
            }
    }

    // The body ended without a complete object or array: a plain value, or nothing usable.
    reply.document = parseServerJson (text);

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
} // namespace Solvi
