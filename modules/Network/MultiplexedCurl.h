// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/LogRedaction.h"

#include <juce_core/juce_core.h>

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Solvi
{
class BandwidthLimit;
class CurlManager;

/** Many HTTP GET transfers at once on one libcurl multi handle: HTTP/2 streams share a
    connection, at most `maxParallel` run at a time, failed attempts are retried at once,
    and after the machine wakes from sleep every transfer starts again at once.

    A run is synchronous: the calling thread adds transfers, calls run(), and receives
    every callback on its own thread before run() returns. One thread uses an object.
*/
class MultiplexedCurl
{
public:
    /** Where a transfer's body goes instead of its `data`, for example a file being
        written with a running checksum. */
    class BodySink
    {
    public:
        virtual ~BodySink() = default;

        /** Takes the next bytes; false aborts the attempt (a failed attempt, retried). */
        virtual bool write (const void* bytes, size_t size) = 0;

        /** Forgets everything written: the body starts again from its first byte. */
        virtual void reset() = 0;

        /** How much of the body the sink already holds and can continue from; asked
            before every attempt. Above 0 the attempt asks for the rest only (a Range
            request); a server that answers with the whole body instead gets the sink
            reset first. 0 (the default): a retry resets the sink and starts from the
            first byte. */
        virtual juce::int64 resumePoint() { return 0; }
    };

    class Transfer;
    using Callback = std::function<void (Transfer&)>;

    /** One URL and its attempts. The callback sees it after every chunk of body data
        (`finished` false), at the start of every retry (`ok` false, `errorText` set) and
        once at the end (`finished` true, `ok` the outcome); it is destroyed after that. */
    class Transfer
    {
    public:
        MultiplexedCurl& owner;
        const juce::String address;  // exactly as given: asked for as it stands
        std::vector<char> data;      // the body, unless a sink takes it
        bool ok = false;
        bool finished = false;
        juce::int64 bytes = 0;       // received in the current attempt
        juce::int64 offset = 0;      // where the current attempt's body starts (a resumed sink's bytes)
        int status = 0;
        int attempts = 0;            // failed attempts so far
        juce::String errorText;
        juce::String signature;      // the final reply's X-Solvi-Signature header, once finished
        const juce::String requestHeaders;

    private:
        friend class MultiplexedCurl;

        Transfer (MultiplexedCurl&, const juce::String&, Callback, const juce::String&, std::shared_ptr<BodySink>);

        /** The address as the log shows it (see Solvi::addressForLog). */
        juce::String shownAddress() const { return addressForLog (address); }

        CURL* easy = nullptr;
        bool tooLarge = false;
        bool overCollected = false;  // too large together with the others (maxCollectedBytes)
        bool replyChecked = false;   // the current attempt's status was looked at
        bool replyUsable = true;     // its body goes to the sink
        bool restarting = false;     // started again after a wake: what the sink holds is an earlier attempt's
        curl_slist* headerList = nullptr;
        Callback callback;
        std::shared_ptr<BodySink> sink;

        JUCE_DECLARE_NON_COPYABLE (Transfer)
    };

    explicit MultiplexedCurl (int maxParallel);
    ~MultiplexedCurl();

    //==============================================================================
    void setMaxParallel (int maxParallel);

    /** Queues a transfer; nothing is sent until run(). With a sink the body goes there
        and `data` stays empty. The address is used exactly as given: a server's download
        address is asked for as the server wrote it, its query included (taken apart and
        put together again, a "+" in it would become a space). */
    void add (const juce::String& address, Callback callback, const juce::String& requestHeaders = {},
              std::shared_ptr<BodySink> sink = {});

    /** Performs every queued transfer; returns when all have finished or `shouldAbort`
        said so (transfers cut off then get no final callback). */
    bool run();

    /** The last libcurl message of any transfer; reading clears it. */
    juce::String takeErrorText();

    //==============================================================================
    juce::String userAgent;
    int connectTimeoutMs = 10000;
    int maxAttempts = 10;

    /** The longest body collected in `data` (a sink judges its own); a longer one fails
        its transfer at once, without further attempts. Negative: no limit. */
    juce::int64 maxBodySize = -1;

    /** The most that all running transfers may hold in `data` together: thirty transfers
        at once, each just under maxBodySize, would otherwise take thirty times it. A
        transfer that would pass it fails as too large. Negative: no limit. */
    juce::int64 maxCollectedBytes = -1;

    /** Shared with whatever else must stay under the same total download speed;
        null: no limit. */
    std::shared_ptr<BandwidthLimit> bandwidthLimit;

    /** Asked once per loop turn; true ends the run. */
    std::function<bool()> shouldAbort;

    /** Asked during a run whenever fewer transfers wait than may run at once; it may add()
        more. A caller with thousands of transfers prepares each one as it is about to
        start instead of all of them before the first byte is asked for. */
    std::function<void()> refill;

    /** The summed download speed of the active transfers, bytes per second. */
    std::function<void (double)> onSpeed;

    /** Asked on a status of 300 or more; true gives the transfer up at once. */
    std::function<bool (int status)> onHttpError;

    juce::int64 getFailedBytes() const noexcept { return failedBytes; }
    int getFailedAttempts() const noexcept { return failedAttempts; }
    int getLastError() const noexcept { return lastError; }

    /** Connections libcurl opened during the last run: 1 when everything shared one. */
    int getConnectionsOpened() const noexcept { return connectionsOpened; }

    /** The most transfers that were attached at once during the last run. */
    int getMostActive() const noexcept { return mostActive; }

private:
    void startTransfers();
    /** Makes the transfer's handle; why it could not, or empty. */
    juce::String setUpHandle (Transfer&);
    bool attach (Transfer&);
    bool acceptReply (Transfer&);
    void waitForBandwidth();
    void releaseHandle (Transfer&);
    void processCompletions();
    /** The machine woke: every attached transfer starts again at once on a new
        connection (see TransferRestarts.h). */
    void restartAfterWake();
    /** A multi handle with this object's settings; its connections are new. */
    void createMulti();
    void finish (std::unique_ptr<Transfer>);

    static size_t writeCallback (char*, size_t, size_t, void*);
    /** What the running transfers hold in `data` together. */
    juce::int64 collectedBytes() const;

    std::shared_ptr<CurlManager> manager;
    char errorBuffer[256] = {};
    int lastError = 0;
    CURLM* multi = nullptr;
    int running = 0;
    int maxParallel;
    juce::int64 failedBytes = 0;
    int failedAttempts = 0;
    int connectionsOpened = 0;
    int mostActive = 0;
    unsigned int restartsSeen = 0;
    juce::int64 receivedThisTurn = 0;
    std::deque<std::unique_ptr<Transfer>> pending;
    std::vector<std::unique_ptr<Transfer>> active;

    JUCE_DECLARE_NON_COPYABLE (MultiplexedCurl)
};
} // namespace Solvi
