// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/CurlInputStream.h"

#include "common/OutsideText.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BodyLimits.h"
#include "modules/Network/CurlManager.h"
#include "modules/Network/HttpHeaders.h"
#include "modules/Network/ProxyChoice.h"
#include "modules/Network/TlsVerification.h"

#include <curl/curl.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace Solvi
{
// Implements a blocking input stream over a single libcurl transfer, stepped by hand through a
// multi handle. connect() sets the options and steps the network until body bytes are buffered or
// the transfer ends; the reading methods take from that buffer and call the same networkStep()
// when they need more, and libcurl's callbacks fill it from inside that step. cancel() may come
// from another thread: it wakes the waiting select and frees the handles under the lock, after
// which a null easy handle marks the request as over. Timeouts, redirects and headers must be set
// before connect(), which hands them to libcurl.
struct CurlInputStream::Request
{
    Request (const juce::URL& u, bool post)
        : url (u), isPost (post), method (post ? "POST" : "GET")
    {
        const juce::ScopedLock sl (manager->getLock());

        multi = curl_multi_init();

        if (multi != nullptr)
        {
            easy = curl_easy_init();

            if (easy != nullptr)
                manager->shareSessions (easy);

            // An easy handle that cannot join the multi handle is freed and nulled here, so the
            // cancel() below has only the multi handle left to clean up.
            if (easy != nullptr && curl_multi_add_handle (multi, easy) != CURLM_OK)
            {
                curl_easy_cleanup (easy);
                easy = nullptr;
            }
        }

        if (easy == nullptr)
        {
            cancel();
            log ("curl initialization failed", logError);
        }
    }

    ~Request()
    {
        // Must run before the close, because it still writes to wakeFd.
        cancel();

        if (wakeFd >= 0)
            close (wakeFd);
    }

    void cancel()
    {
        // Wakes a reader waiting for the network, so it notices at once.
        if (wakeFd >= 0)
        {
            // An eventfd takes an 8-byte integer and adds it to its counter. Nothing in this
            // struct reads the counter back, so the descriptor stays readable and a select entered
            // just after this write returns at once too.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        }

        const juce::ScopedLock sl (lock);

        // libcurl wants the easy handle out of the multi handle before either is cleaned up. Each
        // pointer is nulled once freed, so a repeated call, such as the destructor's after an
        // explicit cancel, finds nothing left to release.
        if (multi != nullptr && easy != nullptr)
            curl_multi_remove_handle (multi, easy);

        if (headerList != nullptr)
        {
            curl_slist_free_all (headerList);
            headerList = nullptr;
        }

        if (easy != nullptr)
        {
            curl_easy_cleanup (easy);
            easy = nullptr;
        }

        if (multi != nullptr)
        {
            curl_multi_cleanup (multi);
            multi = nullptr;
        }
    }

    bool hasHandles() const
    {
        const juce::ScopedLock sl (lock);
        return easy != nullptr;
    }

    /** The transfer will deliver nothing more: finished, failed or cancelled. */
    bool hasEnded() const
    {
        const juce::ScopedLock sl (lock);
        return easy == nullptr || finished || transportResult != 0;
    }

    // Reading advances readOffset instead of erasing bytes: 1000 received and 300 read leave 700.
    // readOffset never passes received.size(), since it grows by at most this difference and
    // returns to 0 when the buffer is cleared.
    size_t buffered() const { return received.size() - readOffset; }

    //==============================================================================
    void composeBody()
    {
        // Form-encoded parameters first, then the POST data; a caller that composed a
        // body of its own (multipart, JSON) says so with its own Content-Type.
        juce::StringArray pairs;
        for (int i = 0; i < url.getParameterNames().size(); ++i)
            pairs.add (juce::URL::addEscapeChars (url.getParameterNames()[i], true) + "="
                       + juce::URL::addEscapeChars (url.getParameterValues()[i], true));

        const auto parameters = pairs.joinIntoString ("&");
        body.reset();
        body.append (parameters.toRawUTF8(), parameters.getNumBytesAsUTF8());
        body.append (url.getPostDataAsMemoryBlock().getData(), url.getPostDataAsMemoryBlock().getSize());

        if (! requestHeaders.containsIgnoreCase ("Content-Type"))
            requestHeaders << "Content-Type: application/x-www-form-urlencoded\r\n";

        // Counted once both parts are in place: the parameters "a=1" and 10 bytes of POST data
        // give 13. The line joins requestHeaders, so this has to happen before buildHeaderList().
        requestHeaders << "Content-length: " << (juce::int64) body.getSize() << "\r\n";
    }

    CURLcode setOptions()
    {
        // A GET carries its parameters in the address; a POST leaves them out here because
        // composeBody() puts them into the body.
        const auto address = url.toString (! isPost);

        // Without this break, the first header composeBody() appends would run on from the
        // caller's last line. With no headers at all it leaves an empty line, which
        // buildHeaderList() drops.
        if (! requestHeaders.endsWithChar ('\n'))
            requestHeaders << "\r\n";

        if (isPost)
            composeBody();

        userAgent = "curl/" + juce::String (curl_version_info (CURLVERSION_NOW)->version);

        const auto set = [this] (CURLoption option, auto value) { return curl_easy_setopt (easy, option, value); };
        CURLcode code = CURLE_OK;

        // Keeps the first failure: later results no longer change code, and a false return stops
        // the && chain it stands in.
        auto check = [&code] (CURLcode result) { if (code == CURLE_OK) code = result; return code == CURLE_OK; };

        // The callbacks receive this request as their context pointer. NOSIGNAL stops libcurl from
        // using signals for its timeouts, which would not work with transfers on several threads.
        // libcurl keeps the pointer to errorBuffer and writes to it during the transfer, so the
        // buffer is a member.
        check (set (CURLOPT_URL, address.toRawUTF8()))
            && check (set (CURLOPT_WRITEDATA, this))
            && check (set (CURLOPT_WRITEFUNCTION, &Request::writeCallback))
            && check (set (CURLOPT_NOSIGNAL, 1L))
            && check (set (CURLOPT_MAXREDIRS, (long) maxRedirects))
            && check (set (CURLOPT_USERAGENT, userAgent.toRawUTF8()))
            && check (set (CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L))
            && check (applyTlsVerification (easy))
            && check (applyProxy (easy))
            && check (set (CURLOPT_ERRORBUFFER, errorBuffer))
            && check (set (CURLOPT_ACCEPT_ENCODING, ""))
            && check (set (CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_1_1));

        // libcurl pulls the body through readCallback. seekCallback lets it rewind when the body
        // must be sent again, for example after some redirects.
        if (code == CURLE_OK && isPost)
            check (set (CURLOPT_READDATA, this))
                && check (set (CURLOPT_READFUNCTION, &Request::readCallback))
                && check (set (CURLOPT_SEEKDATA, this))
                && check (set (CURLOPT_SEEKFUNCTION, &Request::seekCallback))
                && check (set (CURLOPT_POST, 1L))
                && check (set (CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize()));

        // Replaces only the verb on the request line; whether a body is sent still depends on
        // isPost.
        if (code == CURLE_OK && method != (isPost ? "POST" : "GET"))
            check (set (CURLOPT_CUSTOMREQUEST, method.toRawUTF8()));

        if (code == CURLE_OK)
            check (set (CURLOPT_HEADERDATA, this)) && check (set (CURLOPT_HEADERFUNCTION, &Request::headerCallback));

        if (code == CURLE_OK && transferTimeoutMs > 0)
            check (set (CURLOPT_TIMEOUT_MS, (long) transferTimeoutMs));

        // The same setting switches on the stall guard, which ends a transfer that stays below 100
        // bytes per second for 10 seconds. A negative timeoutMs yields no value and leaves all
        // three options at libcurl's defaults.
        if (const auto seconds = connectTimeoutSeconds (timeoutMs); code == CURLE_OK && seconds)
        {
            check (set (CURLOPT_CONNECTTIMEOUT, *seconds))
                && check (set (CURLOPT_LOW_SPEED_LIMIT, 100L))
                && check (set (CURLOPT_LOW_SPEED_TIME, 10L));
        }

        if (code != CURLE_OK)
            lastCurlError = (int) code;

        return code;
    }

    bool buildHeaderList()
    {
        juce::StringArray lines;
        lines.addLines (requestHeaders);
        lines.removeEmptyStrings();

        for (const auto& line : lines)
        {
            // On failure curl_slist_append returns null and leaves the old list as it was, so the
            // result is checked before it replaces headerList, which cancel() still has to free.
            auto* extended = curl_slist_append (headerList, line.toRawUTF8());
            if (extended == nullptr)
                return false;
            headerList = extended;
        }

        if (headerList == nullptr)
            return true;

        // libcurl does not copy the list, so it must stay alive as long as the transfer; cancel()
        // frees it.
        const auto code = curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headerList);
        if (code != CURLE_OK)
            lastCurlError = (int) code;
        return code == CURLE_OK;
    }

    //==============================================================================
    /** Waits on libcurl's sockets and lets it make progress once. */
    void networkStep()
    {
        // A failure is final: once transportResult is set, no later step touches the handles or
        // changes it.
        if (transportResult != 0)
            return;

        long waitMs = 0;
        fd_set readSet, writeSet, errorSet;
        FD_ZERO (&readSet);
        FD_ZERO (&writeSet);
        FD_ZERO (&errorSet);
        int maxFd = -1;

        {
            // Held only while libcurl is asked what to wait for, and released during the wait
            // itself, so that cancel() does not have to wait for the select to end.
            const juce::ScopedLock sl (lock);

            if (multi == nullptr)
                return;

            if (auto code = curl_multi_timeout (multi, &waitMs); code != CURLM_OK)
            {
                transportResult = (int) code;
                return;
            }

            // libcurl reports -1 when it has no timer running; five seconds then bounds the wait.
            if (waitMs < 0)
                waitMs = 5000;

            if (auto code = curl_multi_fdset (multi, &readSet, &writeSet, &errorSet, &maxFd); code != CURLM_OK)
            {
                transportResult = (int) code;
                return;
            }
        }

        if (maxFd < 0)
        {
            // Nothing to wait on yet (the first step, before a socket exists): wait only as
            // long as libcurl asks, which is not at all when it has work to do now.
            juce::Thread::sleep ((int) std::min (100L, waitMs));
        }
        else
        {
            // FD_SET on a descriptor of FD_SETSIZE or more would write outside the set, so such a
            // wakeFd is left out, as is the -1 of a failed eventfd.
            if (wakeFd >= 0 && wakeFd < FD_SETSIZE)
            {
                FD_SET (wakeFd, &readSet);
                maxFd = std::max (maxFd, wakeFd);
            }

            // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
            timeval timeout { waitMs / 1000, (waitMs % 1000) * 1000 };

            // An interrupting signal is no failure: control goes on to curl_multi_perform, which
            // copes with sockets that have nothing ready.
            if (select (maxFd + 1, &readSet, &writeSet, &errorSet, &timeout) < 0 && errno != EINTR)
            {
                transportResult = -1;
                return;
            }
        }

        const juce::ScopedLock sl (lock);

        // cancel() may have freed the handles while the lock was released for the wait.
        if (multi == nullptr)
            return;

        int running = 0;
        CURLMcode code;

        do
        {
            code = curl_multi_perform (multi, &running);
            if (code != CURLM_OK)
                lastCurlError = (int) code;
        } while (code == CURLM_CALL_MULTI_PERFORM);

        transportResult = (int) code;

        if (code != CURLM_OK || running != 0)
            return;

        int remaining = 0;
        // curl_multi_perform succeeds even when the transfer itself failed; the real outcome is in
        // its DONE message. A timed-out transfer, for example, puts CURLE_OPERATION_TIMEDOUT (28)
        // into transportResult, and finished is set below in either case.
        while (auto* message = curl_multi_info_read (multi, &remaining))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                transportResult = (int) message->data.result;
                if (transportResult != 0)
                    lastCurlError = transportResult;
            }
        }

        finished = true;
    }

    //==============================================================================
    static size_t writeCallback (char* data, size_t size, size_t count, void* context)
    {
        auto& r = *static_cast<Request*> (context);
        const auto total = size * count;

        // Taking none of the offered bytes makes libcurl abort the transfer.
        if (r.easy == nullptr || r.transportResult != 0)
            return 0;

        // libcurl hands over decoded bytes, and one network read of a compressed body can
        // decode to gigabytes: the limit is held here, as they arrive. One byte past it is
        // kept, so that the reader sees the body was longer than it may be; taking fewer
        // bytes than offered ends the transfer.
        auto accepted = total;
        // With a limit of 100, 90 bytes delivered and 20 offered, 11 are accepted: delivered
        // becomes 101 and stoppedAtLimit is set. A negative limit means none.
        if (r.maxBodyBytes >= 0)
            accepted = std::min (total, (size_t) std::max<juce::int64> (0, r.maxBodyBytes + 1 - r.delivered));

        r.delivered += (juce::int64) accepted;
        r.stoppedAtLimit = accepted < total;
        // Serves setPosition(): with 50 bytes to skip and 80 accepted, the first 50 are dropped
        // and 30 are buffered. The skipped ones still count in the return value, or libcurl would
        // take it for a failed write.
        const auto skipped = std::min (accepted, r.bytesToSkip);
        r.bytesToSkip -= skipped;
        r.received.insert (r.received.end(), data + skipped, data + accepted);
        return accepted;
    }

    static size_t readCallback (char* destination, size_t size, size_t count, void* context)
    {
        auto& r = *static_cast<Request*> (context);

        if (r.easy == nullptr || r.sending == nullptr || r.transportResult != 0)
            return 0;

        // The inner minimum keeps the unsigned subtraction from wrapping. A body of 100000 bytes
        // read through a 65536-byte buffer goes out as 65536, then 34464, then 0, which tells
        // libcurl that the body is complete.
        const auto available = r.sending->getSize() - std::min (r.sendPosition, r.sending->getSize());
        const auto chunk = std::min (size * count, available);
        std::memcpy (destination, static_cast<const char*> (r.sending->getData()) + r.sendPosition, chunk);
        r.sendPosition += chunk;
        return chunk;
    }

    static int seekCallback (void* context, curl_off_t offset, int origin)
    {
        auto& r = *static_cast<Request*> (context);
        const auto size = r.sending != nullptr ? (curl_off_t) r.sending->getSize() : 0;
        const auto base = origin == SEEK_SET ? 0 : (origin == SEEK_CUR ? (curl_off_t) r.sendPosition : size);
        // Clamped to the body, so readCallback starts at a valid position: a rewind to 0 sends
        // everything again, and an offset beyond the end leaves nothing to send.
        r.sendPosition = (size_t) juce::jlimit ((curl_off_t) 0, size, base + offset);
        return CURL_SEEKFUNC_OK;
    }

    static size_t headerCallback (char* data, size_t size, size_t count, void* context)
    {
        auto& r = *static_cast<Request*> (context);
        const auto total = size * count;

        if (r.easy == nullptr || r.transportResult != 0)
            return 0;

        const auto line = textFromOutside (data, total);

        // Each response of a redirect chain starts with its status line: only the last
        // response's headers are kept.
        if (! line.containsChar (':') && line.startsWithIgnoreCase ("HTTP/"))
            r.responseHeaders.clear();
        else
            r.responseHeaders << line;

        return total;
    }

    //==============================================================================
    juce::URL url;
    // Held until the handles are gone: they use its shared sessions.
    const std::shared_ptr<CurlManager> manager = CurlManager::getInstance();
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Zero while all is well; otherwise a multi-interface code, the transfer's own result code, or
    // -1 for a failed select. Readers of it only test for zero.
    int transportResult = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    int lastCurlError = 0;
    int timeoutMs = 0;
    int transferTimeoutMs = 0;
    int maxRedirects = 5;
    bool isPost;
    juce::String method;
    juce::int64 contentLength = -1;
    // Bytes the reader has consumed or skipped, unlike delivered, which also counts those still
    // buffered.
    juce::int64 position = 0;
    juce::int64 maxBodyBytes = -1;
    juce::int64 delivered = 0; // body bytes taken from libcurl, skipped ones included
    bool stoppedAtLimit = false;
    std::vector<char> received;
    size_t readOffset = 0;
    juce::MemoryBlock body;
    juce::String responseHeaders, requestHeaders, userAgent;
    int statusCode = -1;
    bool finished = false;
    size_t bytesToSkip = 0;
    const juce::MemoryBlock* sending = nullptr;
    size_t sendPosition = 0;
    Listener* listener = nullptr;
    int wakeFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Guards the handles and the buffer against cancel() from another thread. It is re-entrant,
    // which connect() and readSome() rely on when they call cancel() and read() while holding it.
    juce::CriticalSection lock;
};

//==============================================================================
CurlInputStream::CurlInputStream (const juce::URL& url, bool usePost)
    : request (std::make_unique<Request> (url, usePost))
{
}

CurlInputStream::~CurlInputStream()
{
    cancel();
}

void CurlInputStream::addRequestHeaders (const juce::String& headers)
{
    auto& text = request->requestHeaders;

    // Callers may pass headers with or without a final line break: "A: 1" followed by "B: 2"
    // becomes two separate lines.
    if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
        text << "\r\n";

    text << headers;

    if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
        text << "\r\n";
}

void CurlInputStream::setTimeout (int milliseconds)          { request->timeoutMs = milliseconds; }
void CurlInputStream::setMaxRedirects (int redirects)        { request->maxRedirects = redirects; }
void CurlInputStream::setTransferTimeout (int milliseconds)  { request->transferTimeoutMs = milliseconds; }
void CurlInputStream::setRequestCommand (const juce::String& m) { request->method = m; }
void CurlInputStream::setMaxBodyBytes (juce::int64 maxBytes)   { request->maxBodyBytes = maxBytes; }

bool CurlInputStream::connect (Listener* listener)
{
    // Set before anything can fail, so that the reading methods do not start a second attempt
    // after a failed one.
    connectCalled = true;
    auto& r = *request;

    {
        const juce::ScopedLock sl (r.lock);

        if (r.easy == nullptr)
            return false;

        if (r.setOptions() != CURLE_OK || ! r.buildHeaderList())
        {
            // Leaves easy null, so later reads find an ended transfer and return 0 instead of
            // waiting.
            r.cancel();
            return false;
        }

        r.listener = listener;
        if (r.isPost)
            r.sending = &r.body;
    }

    size_t lastReported = 0;

    for (;;)
    {
        {
            const juce::ScopedLock sl (r.lock);

            // A failed transfer leaves the loop here as well and connect() can still return true,
            // so callers have to ask isUsable() too.
            if (r.finished || r.transportResult != 0 || r.buffered() > 0)
                break;

            if (r.easy == nullptr)
                return false;
        }

        r.networkStep();

        // Compared for inequality, so a position that moved back after a rewind is reported as
        // well. A listener that returns false cancels the request.
        if (r.isPost && r.listener != nullptr && r.sendPosition != lastReported)
        {
            lastReported = r.sendPosition;

            if (! r.listener->sendProgress (*this, (int) r.sendPosition, (int) r.body.getSize()))
            {
                r.cancel();
                return false;
            }
        }
    }

    const juce::ScopedLock sl (r.lock);

    if (r.easy == nullptr)
        return false;

    long status = 0;
    if (auto code = curl_easy_getinfo (r.easy, CURLINFO_RESPONSE_CODE, &status); code == CURLE_OK)
        r.statusCode = (int) status;
    else
        r.lastCurlError = (int) code;

    r.contentLength = -1;

    // With a content encoding the advertised length is the encoded one, not what the
    // reader receives.
    if (! getResponseHeaders().containsKey ("content-encoding"))
    {
        curl_off_t length = -1;
        // libcurl gives -1 for a length the server did not state, the same value contentLength has
        // when unknown.
        if (curl_easy_getinfo (r.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            r.contentLength = (juce::int64) length;
    }

    return true;
}

int CurlInputStream::getStatusCode() const
{
    return request->statusCode;
}

juce::StringPairArray CurlInputStream::getResponseHeaders() const
{
    return parseHeaderLines (request->responseHeaders);
}

juce::String CurlInputStream::getErrorText()
{
    auto& r = *request;
    const juce::ScopedLock sl (r.lock);

    // libcurl calls a body cut off at its limit a failed write; the limit is the reason.
    auto text = r.stoppedAtLimit ? bodyTooLargeText (r.maxBodyBytes) : juce::String::fromUTF8 (r.errorBuffer);

    if (r.lastCurlError > 0 && ! r.stoppedAtLimit)
        text << " [" << r.lastCurlError << "]";

    // Reading the text uses it up: the message and the limit flag are cleared, while lastCurlError
    // stays.
    r.errorBuffer[0] = 0;
    r.stoppedAtLimit = false;
    return text;
}

void CurlInputStream::cancel()
{
    request->cancel();
}

bool CurlInputStream::isUsable() const
{
    const juce::ScopedLock sl (request->lock);
    return request->easy != nullptr && request->transportResult == 0;
}

//==============================================================================
std::optional<long> CurlInputStream::connectTimeoutSeconds (int timeoutMs)
{
    // Otherwise rounds up to whole seconds: 1 ms gives 1 and 1500 ms gives 2. A short timeout thus
    // never becomes 0, which libcurl takes as a request for its default.
    if (timeoutMs < 0)
        return std::nullopt;

    // Zero is not "no timeout": it stands for 5000 seconds.
    return timeoutMs == 0 ? 5000L : (long) ((timeoutMs + 999L) / 1000L);
}

juce::int64 CurlInputStream::getTotalLength()
{
    if (! connectCalled)
        connect (nullptr);

    return request->contentLength;
}

bool CurlInputStream::isExhausted()
{
    auto& r = *request;
    const juce::ScopedLock sl (r.lock);

    // Bytes that arrived before the end, a failure or a cancel still count as unread. While the
    // transfer runs the answer is false, even if no further byte will come, so a following read()
    // can return 0.
    if (r.easy == nullptr || r.transportResult != 0 || r.finished)
        return r.buffered() == 0;

    return false;
}

int CurlInputStream::read (void* destination, int maxBytes)
{
    if (! connectCalled)
        connect (nullptr);

    if (maxBytes <= 0)
        return 0;

    auto& r = *request;
    auto* out = static_cast<char*> (destination);
    int copied = 0;

    // Blocks until maxBytes are copied or the transfer has ended, so a shorter count means the
    // end. The buffer is tried before hasEnded(), which lets bytes from the last network step
    // still reach the caller.
    while (copied < maxBytes)
    {
        {
            const juce::ScopedLock sl (r.lock);
            const auto chunk = std::min ((size_t) (maxBytes - copied), r.buffered());

            if (chunk > 0)
            {
                std::memcpy (out + copied, r.received.data() + r.readOffset, chunk);
                r.readOffset += chunk;
                r.position += (juce::int64) chunk;
                copied += (int) chunk;

                if (r.buffered() == 0)
                {
                    r.received.clear();
                    r.readOffset = 0;
                }

                continue;
            }
        }

        // A failed transfer counts as ended too: waiting on it would never return.
        if (r.hasEnded())
            break;

        r.networkStep();
    }

    return copied;
}

int CurlInputStream::readSome (void* destination, int maxBytes)
{
    if (! connectCalled)
        connect (nullptr);

    if (maxBytes <= 0)
        return 0;

    auto& r = *request;

    for (;;)
    {
        {
            const juce::ScopedLock sl (r.lock);

            // Asks read() for no more than is buffered, so it returns without another network
            // step: with 300 bytes waiting, a request for 4096 yields 300.
            if (r.buffered() > 0)
                return read (destination, (int) std::min ((size_t) maxBytes, r.buffered()));
        }

        if (r.hasEnded())
            return 0;

        r.networkStep();
    }
}

juce::int64 CurlInputStream::getPosition()
{
    return request->position;
}

bool CurlInputStream::setPosition (juce::int64 newPosition)
{
    auto& r = *request;

    // The stream only moves forward, since consumed bytes are not kept.
    if (newPosition < r.position)
        return false;

    if (newPosition == r.position)
        return true;

    if (! connectCalled)
        connect (nullptr);

    {
        const juce::ScopedLock sl (r.lock);
        // From position 100 with 50 bytes buffered, a move to 400 is a distance of 300: 50 come
        // out of the buffer and 250 become bytesToSkip.
        auto distance = (size_t) (newPosition - r.position);
        const auto dropped = std::min (distance, r.buffered());

        r.readOffset += dropped;
        r.position += (juce::int64) dropped;
        distance -= dropped;

        if (r.buffered() == 0)
        {
            r.received.clear();
            r.readOffset = 0;
        }

        r.bytesToSkip = distance;
    }

    // Later bytes are discarded by the write callback as they arrive.
    while (r.bytesToSkip > 0 && ! r.hasEnded())
        r.networkStep();

    const juce::ScopedLock sl (r.lock);
    // Whatever could not be skipped is taken off again. If the transfer in that example ends after
    // 200 of the 250 bytes, the position becomes 350 and the result is false.
    r.position = newPosition - (juce::int64) r.bytesToSkip;
    r.bytesToSkip = 0;
    return r.position == newPosition;
}

} // namespace Solvi
