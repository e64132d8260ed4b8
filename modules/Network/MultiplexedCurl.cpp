// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/MultiplexedCurl.h"

#include "common/DocumentSignature.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BandwidthLimit.h"
#include "modules/Network/BodyLimits.h"
#include "modules/Network/CurlManager.h"
#include "modules/Network/ProxyChoice.h"
#include "modules/Network/TlsVerification.h"
#include "modules/Network/TransferRestarts.h"

#include <sys/select.h>

#include <cmath>

namespace Solvi
{
MultiplexedCurl::Transfer::Transfer (MultiplexedCurl& o, const juce::String& a, Callback cb,
                                     const juce::String& headers, std::shared_ptr<BodySink> s)
    : owner (o), address (a), requestHeaders (headers), callback (std::move (cb)), sink (std::move (s))
{
}

//==============================================================================
MultiplexedCurl::MultiplexedCurl (int maxParallelTransfers)
    : manager (CurlManager::getInstance()),
      maxParallel (juce::jmax (1, maxParallelTransfers))
{
    userAgent = "curl/" + juce::String (curl_version_info (CURLVERSION_NOW)->version);

    createMulti();
}

void MultiplexedCurl::createMulti()
{
    const juce::ScopedLock sl (manager->getLock());
    multi = curl_multi_init();
    setMaxParallel (maxParallel);

    if (multi != nullptr)
        if (auto code = curl_multi_setopt (multi, CURLMOPT_PIPELINING, (long) CURLPIPE_MULTIPLEX))
            lastError = (int) code;
}

MultiplexedCurl::~MultiplexedCurl()
{
    for (auto& t : active)
        releaseHandle (*t);

    if (multi != nullptr)
        curl_multi_cleanup (multi);
}

void MultiplexedCurl::setMaxParallel (int value)
{
    maxParallel = juce::jmax (1, value);

    if (multi != nullptr)
        if (auto code = curl_multi_setopt (multi, CURLMOPT_MAX_CONCURRENT_STREAMS, (long) maxParallel))
            lastError = (int) code;
}

void MultiplexedCurl::add (const juce::String& address, Callback callback, const juce::String& requestHeaders,
                           std::shared_ptr<BodySink> sink)
{
    pending.push_back (std::unique_ptr<Transfer> (new Transfer (*this, address, std::move (callback), requestHeaders,
                                                                std::move (sink))));
}

juce::String MultiplexedCurl::takeErrorText()
{
    const auto text = juce::String::fromUTF8 (errorBuffer);
    errorBuffer[0] = 0;
    return text;
}

//==============================================================================
juce::String MultiplexedCurl::setUpHandle (Transfer& t)
{
    t.easy = curl_easy_init();

    if (t.easy == nullptr)
    {
        lastError = (int) CURLE_OUT_OF_MEMORY;
        return "curl initialization failed";
    }

    // Each option that fails is remembered; the rest are still set.
    auto set = [this, &t] (CURLoption option, auto value)
    {
        if (auto code = curl_easy_setopt (t.easy, option, value))
            lastError = (int) code;
    };

    set (CURLOPT_URL, t.address.toRawUTF8());
    set (CURLOPT_USERAGENT, userAgent.toRawUTF8());
    set (CURLOPT_FOLLOWLOCATION, 1L);
    set (CURLOPT_MAXREDIRS, 5L);
    set (CURLOPT_NOSIGNAL, 1L);

    // A handle without every one of its certificate checks would still connect: it is
    // never attached.
    if (auto code = applyTlsVerification (t.easy))
    {
        lastError = (int) code;
        curl_easy_cleanup (t.easy);
        t.easy = nullptr;
        return juce::String ("TLS set-up failed: ") + curl_easy_strerror (code);
    }

    manager->shareSessions (t.easy);
    set (CURLOPT_ERRORBUFFER, errorBuffer);

    // A handle that cannot take the chosen proxy would go around it: never attached either.
    if (auto code = applyProxy (t.easy))
    {
        lastError = (int) code;
        curl_easy_cleanup (t.easy);
        t.easy = nullptr;
        return juce::String ("Proxy set-up failed: ") + curl_easy_strerror (code);
    }

    if (t.requestHeaders.isNotEmpty())
    {
        juce::StringArray lines;
        lines.addLines (t.requestHeaders);
        lines.removeEmptyStrings();

        for (const auto& line : lines)
            if (auto* extended = curl_slist_append (t.headerList, line.toRawUTF8()))
                t.headerList = extended;

        set (CURLOPT_HTTPHEADER, t.headerList);
    }

    if (connectTimeoutMs > 0)
    {
        // Under a tight bandwidth limit each transfer's share may be below the usual floor;
        // a stall is still one when a transfer gets less than a quarter of its share.
        const auto limit = bandwidthLimit != nullptr ? bandwidthLimit->getBytesPerSecond() : 0;
        const auto lowSpeed = limit > 0 ? juce::jlimit<juce::int64> (1, 100, limit / (4 * maxParallel)) : 100;
        set (CURLOPT_CONNECTTIMEOUT, (long) ((connectTimeoutMs + 999) / 1000));
        set (CURLOPT_LOW_SPEED_LIMIT, (long) lowSpeed);
        set (CURLOPT_LOW_SPEED_TIME, 10L);
    }

    // A sink that holds the start of the body from an earlier attempt asks for the rest.
    t.offset = 0;
    t.replyChecked = false;
    t.replyUsable = true;
    if (t.sink != nullptr)
    {
        t.offset = juce::jmax ((juce::int64) 0, t.sink->resumePoint());
        if (t.offset > 0)
            set (CURLOPT_RANGE, (juce::String (t.offset) + "-").toRawUTF8());
        else if (t.attempts > 0 || t.restarting)
            t.sink->reset();
    }

    set (CURLOPT_WRITEDATA, &t);
    set (CURLOPT_WRITEFUNCTION, &MultiplexedCurl::writeCallback);
    // A range counts bytes of the body as stored, so a resumed body is never compressed.
    if (t.offset == 0)
        set (CURLOPT_ACCEPT_ENCODING, "");
    set (CURLOPT_VERBOSE, 0L);
    // A receive buffer of curl's own tool's size: a small body arrives in one piece, and
    // the connection's other streams are held up less while each one is emptied.
    set (CURLOPT_BUFFERSIZE, 100L * 1024L);
    set (CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_2_0);
    set (CURLOPT_PIPEWAIT, 1L);
    set (CURLOPT_PRIVATE, &t);
    return {};
}

void MultiplexedCurl::releaseHandle (Transfer& t)
{
    if (t.easy != nullptr)
    {
        curl_multi_remove_handle (multi, t.easy);
        curl_easy_cleanup (t.easy);
        t.easy = nullptr;
    }

    if (t.headerList != nullptr)
    {
        curl_slist_free_all (t.headerList);
        t.headerList = nullptr;
    }
}

bool MultiplexedCurl::attach (Transfer& t)
{
    auto problem = setUpHandle (t);

    if (problem.isEmpty())
    {
        const auto code = curl_multi_add_handle (multi, t.easy);

        if (code == CURLM_OK)
            return true;

        lastError = (int) code;
        problem = "curl initialization failed";
    }

    // A transfer that cannot be attached would never complete: it ends here, failed.
    t.ok = false;
    t.errorText = problem;
    return false;
}

void MultiplexedCurl::startTransfers()
{
    if (refill && (int) pending.size() < maxParallel)
        refill();

    while (! pending.empty() && (int) active.size() < maxParallel)
    {
        auto t = std::move (pending.front());
        pending.pop_front();

        if (! attach (*t))
        {
            finish (std::move (t));
            continue;
        }

        active.push_back (std::move (t));
    }

    mostActive = juce::jmax (mostActive, (int) active.size());
}

//==============================================================================
bool MultiplexedCurl::acceptReply (Transfer& t)
{
    t.replyChecked = true;
    if (t.sink == nullptr)
        return true;

    long status = 0;
    curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);

    if (status == 206 && t.offset > 0)
    {
        // The rest must start exactly where the sink's bytes end; anything else is
        // fetched whole on the next attempt.
        // Asked of libcurl when needed, instead of every transfer gathering its headers.
        curl_header* header = nullptr;
        const auto range = curl_easy_header (t.easy, "Content-Range", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header != nullptr
                               ? juce::String::fromUTF8 (header->value).trimStart()
                               : juce::String();
        const auto first = range.substring (6).trimStart();
        if (range.startsWithIgnoreCase ("bytes ") && first.containsChar ('-') && first.getLargeIntValue() == t.offset)
            return true;

        log ("Download failed: the server resumed at another place " + t.shownAddress(), logError);
        t.sink->reset();
        return false;
    }

    if (status == 200)
    {
        // The server ignored the range and sends the whole body.
        if (t.offset > 0)
            t.sink->reset();
        t.offset = 0;
        return true;
    }

    // An error page, or a part nobody asked for: not the body the sink waits for.
    t.replyUsable = false;
    return true;
}

juce::int64 MultiplexedCurl::collectedBytes() const
{
    juce::int64 sum = 0;
    for (const auto& t : active)
        sum += (juce::int64) t->data.size();
    return sum;
}

size_t MultiplexedCurl::writeCallback (char* bytes, size_t size, size_t count, void* context)
{
    auto& t = *static_cast<Transfer*> (context);
    const auto total = size * count;
    t.owner.receivedThisTurn += (juce::int64) total;

    if (! t.replyChecked && ! t.owner.acceptReply (t))
        return 0;

    if (! t.replyUsable)
        return total;

    if (t.sink != nullptr)
    {
        if (! t.sink->write (bytes, total))
            return 0;
    }
    else
    {
        const auto& owner = t.owner;
        t.overCollected = owner.maxCollectedBytes >= 0 && owner.collectedBytes() + (juce::int64) total > owner.maxCollectedBytes;

        if (t.overCollected || (owner.maxBodySize >= 0 && (juce::int64) (t.data.size() + total) > owner.maxBodySize))
        {
            t.tooLarge = true;
            return 0;
        }

        t.data.insert (t.data.end(), bytes, bytes + total);
    }

    t.bytes += (juce::int64) total;

    if (t.callback)
        t.callback (t);

    return total;
}

//==============================================================================
void MultiplexedCurl::finish (std::unique_ptr<Transfer> t)
{
    t->finished = true;

    // A signed document's signature travels in a header, read once at the end like the
    // range above.
    curl_header* header = nullptr;
    if (t->easy != nullptr && curl_easy_header (t->easy, Signing::headerName, 0, CURLH_HEADER, -1, &header) == CURLHE_OK
        && header != nullptr)
        t->signature = juce::String::fromUTF8 (header->value).trim();

    releaseHandle (*t);

    if (t->callback)
        t->callback (*t);
}

void MultiplexedCurl::processCompletions()
{
    int remaining = 0;

    while (auto* message = curl_multi_info_read (multi, &remaining))
    {
        if (message->msg != CURLMSG_DONE)
            continue;

        Transfer* done = nullptr;
        curl_easy_getinfo (message->easy_handle, CURLINFO_PRIVATE, &done);

        const auto found = std::find_if (active.rbegin(), active.rend(), [done] (const auto& t) { return t.get() == done; });
        if (found == active.rend())
            continue;

        auto t = std::move (*found);
        active.erase (std::next (found).base());

        const auto result = message->data.result;
        long status = 0;
        curl_easy_getinfo (t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->status = (int) status;

        long connects = 0;
        if (curl_easy_getinfo (t->easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
            connectionsOpened += (int) connects;

        curl_slist_free_all (t->headerList);
        t->headerList = nullptr;

        // A part counts only as the rest of a body the sink holds the start of.
        if (result == CURLE_OK && (t->status == 200 || (t->status == 206 && t->offset > 0)))
        {
            t->ok = true;
            t->errorText = {};
            finish (std::move (t));
            continue;
        }

        t->ok = false;
        const auto address = t->shownAddress();

        if (t->tooLarge)
        {
            t->errorText = t->overCollected ? "The replies together are larger than " + juce::String (maxCollectedBytes) + " bytes"
                                            : bodyTooLargeText (maxBodySize);
            log ("Download failed: " + t->errorText + " " + address, logError);
        }
        else if (result != CURLE_OK)
        {
            lastError = (int) result;
            log ("Download failed: (" + juce::File::descriptionOfSizeInBytes (t->bytes) + ") " + t->errorText + " "
                     + address,
                 logError);
            t->errorText = curl_easy_strerror (result);
        }
        else
        {
            log ("Download failed: HTTP " + juce::String (t->status) + " " + address, logError);
            t->errorText = "HTTP Error " + juce::String (t->status);
        }

        ++failedAttempts;
        failedBytes += t->bytes;

        // A body too long now is as long on every attempt.
        bool giveUp = t->tooLarge || (onHttpError && t->status >= 300 && onHttpError (t->status));

        if (! giveUp)
            giveUp = ++t->attempts >= maxAttempts;

        if (giveUp)
        {
            finish (std::move (t));
            continue;
        }

        // Again at once, from the first byte or from where the sink's bytes end.
        ++running;
        t->data.clear();
        t->bytes = 0;
        releaseHandle (*t);

        if (! attach (*t))
        {
            finish (std::move (t));
            continue;
        }

        if (t->callback)
            t->callback (*t);

        active.push_back (std::move (t));
    }

    if (onSpeed)
    {
        double speed = 0;

        for (const auto& t : active)
        {
            curl_off_t bytesPerSecond = 0;
            if (t->easy != nullptr && curl_easy_getinfo (t->easy, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond) == CURLE_OK)
                speed += (double) bytesPerSecond;
        }

        onSpeed (speed);
    }
}

void MultiplexedCurl::restartAfterWake()
{
    // Removing the handles cuts their streams; the multi handle goes with every
    // connection it kept, so that no transfer is attached to one that died in the sleep.
    for (auto& t : active)
        releaseHandle (*t);
    curl_multi_cleanup (multi);
    multi = nullptr;
    createMulti();

    for (auto it = active.begin(); it != active.end();)
    {
        auto& t = **it;
        log ("Download restarted after the machine woke: (" + juce::File::descriptionOfSizeInBytes (t.offset + t.bytes) + ") "
                 + t.shownAddress(),
             logInfo);

        // Failures before the sleep say nothing about the network after it.
        t.attempts = 0;
        t.data.clear();
        t.bytes = 0;
        t.restarting = true;
        const auto attached = multi != nullptr && attach (t);
        t.restarting = false;

        if (! attached)
        {
            auto failed = std::move (*it);
            it = active.erase (it);
            finish (std::move (failed));
            continue;
        }

        t.errorText = "restarted after the machine woke";
        if (t.callback)
            t.callback (t);
        ++it;
    }

    running = (int) active.size();
}

void MultiplexedCurl::waitForBandwidth()
{
    const auto received = std::exchange (receivedThisTurn, (juce::int64) 0);
    if (bandwidthLimit == nullptr)
        return;

    // Not reading is what holds the server back (flow control); the abort check still
    // comes at least every 100 ms.
    for (auto waitMs = bandwidthLimit->take (received); waitMs >= 1.0 && ! (shouldAbort && shouldAbort()); waitMs -= 100.0)
        juce::Thread::sleep ((int) std::ceil (juce::jmin (waitMs, 100.0)));
}

bool MultiplexedCurl::run()
{
    failedBytes = 0;
    failedAttempts = 0;
    connectionsOpened = 0;
    receivedThisTurn = 0;
    mostActive = 0;

    if (multi == nullptr)
    {
        // Without a multi handle nothing can run; every transfer still gets its answer.
        const auto anyWaiting = [this]
        {
            if (pending.empty() && refill)
                refill();
            return ! pending.empty();
        };

        while (anyWaiting())
        {
            auto t = std::move (pending.front());
            pending.pop_front();
            t->errorText = "curl initialization failed";
            finish (std::move (t));
        }
        return true;
    }

    startTransfers();
    restartsSeen = getTransferRestartCount();
    curl_multi_perform (multi, &running);

    while (running > 0 || ! active.empty() || ! pending.empty())
    {
        if (shouldAbort && shouldAbort())
            break;

        if (getTransferRestartCount() != restartsSeen)
        {
            restartsSeen = getTransferRestartCount();
            restartAfterWake();
            if (multi == nullptr)
                break;
        }

        long timeoutMs = -1;
        curl_multi_timeout (multi, &timeoutMs);
        const long waitMs = (timeoutMs >= 0 && timeoutMs < 2000) ? timeoutMs : 1000;

        fd_set readSet, writeSet, errorSet;
        FD_ZERO (&readSet);
        FD_ZERO (&writeSet);
        FD_ZERO (&errorSet);
        int maxFd = -1;

        if (auto code = curl_multi_fdset (multi, &readSet, &writeSet, &errorSet, &maxFd))
        {
            lastError = (int) code;
            break;
        }

        bool perform = true;

        if (maxFd < 0)
        {
            // No socket to wait on: wait only as long as libcurl asks (not at all when a
            // transfer has just been started or released from waiting).
            juce::Thread::sleep ((int) juce::jmin (100L, timeoutMs >= 0 ? timeoutMs : 100L));
        }
        else
        {
            timeval timeout { waitMs / 1000, (waitMs % 1000) * 1000 };
            perform = select (maxFd + 1, &readSet, &writeSet, &errorSet, &timeout) >= 0;
        }

        if (perform)
            curl_multi_perform (multi, &running);

        waitForBandwidth();

        processCompletions();
        startTransfers();
    }

    processCompletions();

    for (auto& t : active)
        releaseHandle (*t);

    active.clear();
    pending.clear();
    return true;
}
} // namespace Solvi
