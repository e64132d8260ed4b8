// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace Solvi
{
/** The body of one HTTP(S) response as an input stream, fetched with libcurl.

    Nothing is sent until the first call that needs the response (connect, length or
    read); the body is then pulled from the network as the caller reads, never collected
    whole. A reading thread may be unblocked at any time by cancel() from another thread.
*/
class CurlInputStream final : public juce::InputStream
{
public:
    /** Told how much of a POST body has been sent; returning false aborts the request. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual bool sendProgress (CurlInputStream& stream, int bytesSent, int totalBytes) = 0;
    };

    CurlInputStream (const juce::URL& url, bool usePost);
    ~CurlInputStream() override;

    //==============================================================================
    /** Appends header lines; the text always ends as complete lines. Before connect. */
    void addRequestHeaders (const juce::String& headers);

    /** Connect timeout: 0 means 5000 s, negative means no timeout and no low-speed limit,
        positive means that many milliseconds (rounded up to seconds). Before connect. */
    void setTimeout (int milliseconds);

    void setMaxRedirects (int redirects);

    /** A limit on the whole request, from connect to the last byte (0: none, the default).
        Before connect. */
    void setTransferTimeout (int milliseconds);

    /** Another method than GET or POST, for example "PUT". Before connect. */
    void setRequestCommand (const juce::String& method);

    /** The longest body the reader will take. The transfer is stopped as soon as one byte
        more has arrived, counting the bytes as decoded, so a compressed reply never grows
        in memory past its limit; the reader then sees maxBytes + 1 bytes and refuses them.
        Before connect; negative (the default) means no limit. */
    void setMaxBodyBytes (juce::int64 maxBytes);

    /** Sends the request and waits for the first body bytes or the end of the transfer.
        False when the handles are gone (cancelled, aborted by the listener, or an option
        failed); an HTTP error status is not a failure. */
    bool connect (Listener* listener);

    /** The HTTP status of the final response; -1 before connect. */
    int getStatusCode() const;

    /** The final response's headers; a repeated key collects its values joined by ",". */
    juce::StringPairArray getResponseHeaders() const;

    /** libcurl's message and " [code]", or bodyTooLargeText() for a body stopped at its
        limit; once: the message is cleared by reading it. */
    juce::String getErrorText();

    /** Releases the handles; a reader blocked in the stream returns with what it has. */
    void cancel();

    /** True while the handles exist and no transport error has occurred. */
    bool isUsable() const;

    /** The connect timeout libcurl is given for a setTimeout() value, in seconds; none for
        a negative value, which also means no low-speed limit. */
    static std::optional<long> connectTimeoutSeconds (int timeoutMs);

    //==============================================================================
    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytes) override;

    /** Like read(), but returns as soon as some bytes have arrived instead of waiting for
        `maxBytes`; 0 once the body is over (or the transfer failed). */
    int readSome (void* destination, int maxBytes);
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    struct Request;
    std::unique_ptr<Request> request;
    bool connectCalled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurlInputStream)
};

} // namespace Solvi
