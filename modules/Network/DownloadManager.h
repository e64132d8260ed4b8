// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ListenerSet.h"
#include "modules/Network/BodyLimits.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace Solvi
{
class BandwidthLimit;
class CurlManager;
class CurlInputStream;

/** Single requests in the background, each on its own thread, at most `maxDownloads`
    at once; results and progress arrive on the message thread. A download destroyed
    before its result is delivered is never reported.
*/
class DownloadManager
{
public:
    /** What one request brought back. */
    struct DownloadResult
    {
        juce::URL url;
        int downloadId = 0;
        int attempts = 0;
        juce::MemoryBlock data;
        bool ok = false;
        int httpCode = 0;                       // 0 when no connection was made
        juce::StringPairArray responseHeaders;
        juce::String error;                     // the transport's error text; empty for HTTP failures
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The queue has become empty. */
        virtual void downloadsFinished() {}

        virtual void downloadProgress (const juce::URL&, juce::int64 bytes, juce::int64 total, juce::int64 sinceLast)
        {
            juce::ignoreUnused (bytes, total, sinceLast);
        }
    };

    using CompletionCallback = std::function<void (const DownloadResult&)>;
    using ProgressCallback = std::function<void (juce::int64 bytes, juce::int64 total, juce::int64 sinceLast)>;

    DownloadManager (int connectTimeoutMs, int shutdownTimeoutMs);

    /** Cancels every download: no callback arrives after this. */
    ~DownloadManager();

    //==============================================================================
    void setRetryLimit (int extraAttempts)                  { retryLimit = extraAttempts; }
    void setRetryDelay (double seconds)                     { retryDelay = seconds; }
    void setProgressInterval (int milliseconds)             { progressIntervalMs = milliseconds; }
    void setBlockSize (int bytes)                           { blockSize = juce::jlimit (1, maxBlockSize, bytes); }
    void setThreadPriority (juce::Thread::Priority p)       { threadPriority = p; }

    /** Shared with whatever else must stay under the same total download speed; set
        before the first download. Null: no limit. */
    void setBandwidthLimit (std::shared_ptr<BandwidthLimit> limit) { bandwidthLimit = std::move (limit); }

    /** Starts waiting downloads at once when the limit grows. */
    void setMaxDownloads (int limit);

    void addListener (Listener* l)       { listeners.add (l); }
    void removeListener (Listener* l)    { listeners.remove (l); }

    /** Queues a request (a POST when `postData` is not empty) and returns its id. A body
        longer than `maxBodyBytes` fails the request as soon as it is seen to be longer. */
    int startAsyncDownload (const juce::String& url, const juce::String& postData, CompletionCallback onComplete,
                            ProgressCallback onProgress = {}, const juce::String& extraHeaders = {},
                            juce::int64 maxBodyBytes = BodyLimits::serverReply);

    /** Drops every download, running or waiting, without callbacks. */
    void cancelAllDownloads();

    int getNumRunning() const noexcept { return runningDownloads; }
    int getNumDownloads() const noexcept { return downloads.size(); }

    static constexpr int maxBlockSize = 128000;

private:
    class Download;

    void startWaitingDownloads();
    void finish (Download*);

    std::shared_ptr<CurlManager> manager;
    std::shared_ptr<BandwidthLimit> bandwidthLimit;
    ListenerSet<Listener> listeners;
    int nextId = 0;
    const int connectTimeoutMs, shutdownTimeoutMs;
    int retryLimit = 0;
    int progressIntervalMs = 1000;
    int blockSize = maxBlockSize;
    juce::Thread::Priority threadPriority = juce::Thread::Priority::low;
    double retryDelay = 0;
    int runningDownloads = 0;
    int maxDownloads = 100;
    juce::OwnedArray<Download> downloads;

    JUCE_DECLARE_NON_COPYABLE (DownloadManager)
};
} // namespace Solvi
