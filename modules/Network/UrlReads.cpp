// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/UrlReads.h"

#include "modules/Network/BodyLimits.h"
#include "modules/Network/CurlInputStream.h"

namespace Solvi
{
namespace
{
    // Opens a URL as a readable stream and, on top of that, reads whole bodies into memory or
    // text. Text reads go through the memory read, which goes through createInputStream, so they
    // share one size limit. A plain function pointer with its context is wrapped in a listener so
    // that the stream can report progress while it connects.
    struct ProgressCallbackCaller final : public CurlInputStream::Listener
    {
        ProgressCallbackCaller (ProgressCallback cb, void* ctx) : callback (cb), context (ctx) {}

        bool sendProgress (CurlInputStream&, int bytesSent, int totalBytes) override
        {
            return callback (context, bytesSent, totalBytes);
        }

        ProgressCallback callback;
        void* context;
    };
} // namespace

std::unique_ptr<juce::InputStream> createInputStream (const juce::URL& url, bool usePost, ProgressCallback progress,
                                                      void* progressContext, const juce::String& extraHeaders,
                                                      int timeoutMs, juce::StringPairArray* responseHeaders,
                                                      int* statusCode, int numRedirects, const juce::String& httpMethod,
                                                      juce::int64 maxBodyBytes)
{
    // A local file skips all request settings: the status and header outputs stay untouched, and
    // maxBodyBytes is not applied here.
    if (url.isLocalFile())
        return url.getLocalFile().createInputStream();

    auto stream = std::make_unique<CurlInputStream> (url, usePost);
    std::unique_ptr<ProgressCallbackCaller> caller;

    // Owned by this function, so the listener is gone once the stream has been handed to the
    // reader.
    if (progress != nullptr)
        caller = std::make_unique<ProgressCallbackCaller> (progress, progressContext);

    if (extraHeaders.isNotEmpty())
        stream->addRequestHeaders (extraHeaders);

    // Zero leaves the stream's own timeout in force.
    if (timeoutMs != 0)
        stream->setTimeout (timeoutMs);

    if (httpMethod.isNotEmpty())
        stream->setRequestCommand (httpMethod);

    stream->setMaxRedirects (numRedirects);
    stream->setMaxBodyBytes (maxBodyBytes);

    const auto connected = stream->connect (caller.get());

    // Filled in before success is judged, so a caller that gets null can still look at them.
    if (statusCode != nullptr)
        *statusCode = stream->getStatusCode();

    if (responseHeaders != nullptr)
        responseHeaders->addArray (stream->getResponseHeaders());

    if (connected && stream->isUsable())
        return stream;

    return nullptr;
}

bool readUrlToMemory (const juce::URL& url, juce::MemoryBlock& destination, bool usePost,
                      juce::StringPairArray* responseHeaders)
{
    // No status is asked for, so an HTTP error page counts as a body like any other.
    auto stream = createInputStream (url, usePost, nullptr, nullptr, {}, 0, responseHeaders, nullptr, 5, {},
                                     BodyLimits::catalog);

    if (stream == nullptr)
        return false;

    // The stream lets one byte past the limit through, so an overlong body is seen as such and
    // refused, not taken as a complete one cut short. This check also covers local files.
    auto body = readBody (*stream, BodyLimits::catalog);
    if (! body)
        return false;

    // Reached only on success; after a failure the destination keeps its old content.
    destination = std::move (*body);
    return true;
}

juce::String readUrlToString (const juce::URL& url, bool usePost)
{
    juce::MemoryBlock body;
    return readUrlToMemory (url, body, usePost) ? body.toString() : juce::String();
}
} // namespace Solvi
