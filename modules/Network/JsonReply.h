// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/BodyLimits.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <string>

namespace Solvi
{
/** What one GET of a JSON document brought. */
struct JsonReply
{
    int status = 0;                                               // the HTTP status; 0 without a reply
    nlohmann::json document = nlohmann::json::value_t::discarded; // discarded: no complete JSON value
    juce::String transportError; // libcurl's words when the transfer failed before the document was whole
    juce::String bodyError;      // what was wrong with a body that did arrive
    std::string body;            // the bytes the document was parsed from (for its signature check), or
                                 // with fetchJsonText() the unparsed body
    juce::String signature;      // the reply's X-Solvi-Signature header; empty when unsigned

    bool hasDocument() const { return ! document.is_discarded(); }

    /** Why there is no document, in a few words. */
    juce::String problem() const { return transportError.isNotEmpty() ? transportError : bodyError; }
};

/** GETs `url` and reads its body until it holds one complete JSON object or array, so a
    reply whose end comes late, or never, does not hold the caller once the document is
    there; a transport error after the document's last byte costs nothing either.

    `connectTimeoutMs` works as CurlInputStream::setTimeout(); `deadlineMs` (0: none) bounds
    the whole request. A body longer than `maxBodyBytes`, or nested deeper than any server
    document (see parseServerJson), gives no document. Blocks the calling thread, which
    must not be the message thread.
*/
JsonReply fetchJson (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs = 0,
                     juce::int64 maxBodyBytes = BodyLimits::fileList);

/** The same, but a body that closes its outermost object or array is handed back as `body`
    and not parsed, for a reader that takes the text straight (a file list of 100,000 files
    would otherwise be held as text and as a document at once). Whether it is valid JSON is
    then for that reader to find; any other body is parsed as fetchJson() does. */
JsonReply fetchJsonText (const juce::URL& url, const juce::String& extraHeaders, int connectTimeoutMs, int deadlineMs = 0,
                         juce::int64 maxBodyBytes = BodyLimits::fileList);
} // namespace Solvi
