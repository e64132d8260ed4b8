// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/DownloadManager.h"

#include "common/LogRedaction.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BandwidthLimit.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/CurlManager.h"

#include <cmath>
#include <limits>

namespace Solvi
{
// Runs queued HTTP requests, one thread each, and brings their outcome back to the message thread.
// startAsyncDownload() puts a Download in the owning array, and startWaitingDownloads() launches
// threads in queue order while the running count is below the maximum. Each thread repeats
// attempt() until one succeeds or the retries run out, then posts a call that tells the listeners,
// hands over the result and lets finish() delete the object and start the next. Posted calls hold
// weak references, so destroying a Download silences them. The array and the running count have no
// lock and belong to the message thread.
class DownloadManager::Download final : public juce::Thread
{
public:
    Download (DownloadManager& m, DownloadResult initial, CompletionCallback c, ProgressCallback p,
              const juce::String& headers, juce::int64 maxBytes)
        : juce::Thread ("DownloadManager::Download"),
          result (std::move (initial)), onComplete (std::move (c)), onProgress (std::move (p)),
          owner (m), extraHeaders (headers), maxBodyBytes (maxBytes)
    {
    }

    ~Download() override
    {
        // Unblocks a thread waiting in the network, then waits for it.
        signalThreadShouldExit();
        {
            // The lock keeps attempt() from replacing the stream while cancel() is being called on
            // it.
            const juce::ScopedLock sl (streamLock);
            if (stream != nullptr)
                stream->cancel();
        }
        // stopThread() also wakes a wait() for the retry delay or the bandwidth limit.
        stopThread (owner.shutdownTimeoutMs);
        // Cleared while the members still exist, so calls already queued on the message thread
        // find a null reference.
        masterReference.clear();
    }

    void run() override
    {
        // A retryLimit of 2 allows three attempts; an HTTP error status is retried just like a
        // transport failure.
        for (int i = 0; i <= owner.retryLimit && ! threadShouldExit(); ++i)
        {
            ++result.attempts;

            if (attempt())
                break;

            if (owner.retryDelay > 0)
                wait (juce::roundToInt (owner.retryDelay * 1000.0));
        }

        if (threadShouldExit())
            return;

        juce::MessageManager::callAsync ([weak = juce::WeakReference<Download> (this)]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;

            const auto size = (juce::int64) self->result.data.getSize();
            self->owner.listeners.call ([&] (DownloadManager::Listener& l) { l.downloadProgress (self->result.url, size, size, 0); });

            // The callback may destroy this download and its result with it, so it gets a copy.
            const auto copy = self->result;
            self->onComplete (copy);

            // The callback may have cancelled everything, this download included.
            if (weak.get() != nullptr)
                self->owner.finish (self);
        });
    }

    bool started = false;

private:
    bool attempt()
    {
        const bool isPost = result.url.getPostDataAsMemoryBlock().getSize() > 0;

        {
            const juce::ScopedLock sl (streamLock);
            stream = std::make_unique<CurlInputStream> (result.url, isPost);
        }

        if (extraHeaders.isNotEmpty())
            stream->addRequestHeaders (extraHeaders);

        stream->setTimeout (owner.connectTimeoutMs);
        stream->setMaxBodyBytes (maxBodyBytes);

        if (! stream->connect (nullptr))
        {
            if (result.error.isEmpty())
                result.error = stream->getErrorText();

            log ("Failed to download: " + addressForLog (result.url.toString (true)) + " " + result.error, logError);
            return false;
        }

        result.httpCode = stream->getStatusCode();
        result.responseHeaders = stream->getResponseHeaders();
        // Bytes of a failed attempt are dropped: the next one fetches the body from its start, and
        // progress counts from 0 again.
        result.data.reset();
        lastReportTime = juce::Time::getMillisecondCounter();
        lastReportBytes = 0;

        // A body longer than its kind allows is not read on: one byte past the limit
        // tells enough.
        const auto length = stream->getTotalLength();
        const auto total = length >= 0 ? length : std::numeric_limits<juce::int64>::max();
        // With maxBodyBytes at 1000, a body of 300 bytes gives 300 and one of unknown length gives
        // 1001.
        const auto limit = juce::jmin (total, maxBodyBytes + 1);
        juce::HeapBlock<char> buffer (maxBlockSize);
        result.ok = false;

        while (length <= maxBodyBytes && ! stream->isExhausted() && (juce::int64) result.data.getSize() < limit
               && ! threadShouldExit())
        {
            // With a limit of 300000, 256000 bytes held and a blockSize of 128000, this asks for
            // the remaining 44000.
            const auto wanted = (int) juce::jmin (limit - (juce::int64) result.data.getSize(),
                                                  (juce::int64) owner.blockSize, (juce::int64) maxBlockSize);
            const auto count = stream->read (buffer.get(), wanted);

            if (count > 0)
            {
                // These bytes have already arrived, so the speed is held down by delaying the next
                // read; 1.2 ms is rounded up to 2.
                if (owner.bandwidthLimit != nullptr)
                    if (const auto waitMs = owner.bandwidthLimit->take (count); waitMs >= 1.0)
                        wait ((int) std::ceil (waitMs));

                result.data.append (buffer.get(), (size_t) count);
                // Judged anew after each block, so success needs status 200 and a body read to its
                // end or to the limit.
                result.ok = result.httpCode == 200
                         && (stream->isExhausted() || (juce::int64) result.data.getSize() >= limit);
                report (total, false);
            }
            else if (count == 0 && stream->isExhausted() && length < 0)
            {
                // A body of unannounced length can end with a read of nothing, so here the status
                // alone decides.
                result.ok = result.httpCode == 200;
                break;
            }
            else
            {
                result.ok = false;
                break;
            }
        }

        // Overrules an ok set on reaching the limit: 1001 bytes against a maximum of 1000 end the
        // loop normally but fail here.
        if (length > maxBodyBytes || (juce::int64) result.data.getSize() > maxBodyBytes)
        {
            result.ok = false;
            result.error = bodyTooLargeText (maxBodyBytes);
        }

        // A 204 reply carries no body, so its ok stays false without an error text or a log line.
        if (! result.ok && result.httpCode != 204)
        {
            if (result.error.isEmpty())
                result.error = stream->getErrorText();

            log ("Failed to download: " + addressForLog (result.url.toString (true)) + " " + result.error, logError);
        }

        report (total, true);
        return result.ok;
    }

    /** Posts progress at most once per interval (always when forced), never without growth. */
    void report (juce::int64 total, bool forced)
    {
        // Without a progress callback the listeners hear nothing in between either, only the final
        // call from run().
        if (! onProgress)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        const auto bytes = (juce::int64) result.data.getSize();

        // The unsigned difference survives the counter's wrap: from 4294967290 to 10 is 16 ms.
        if ((! forced && (int) (now - lastReportTime) < owner.progressIntervalMs) || bytes <= lastReportBytes)
            return;

        const auto growth = bytes - lastReportBytes;
        lastReportTime = now;
        lastReportBytes = bytes;

        // The counts travel by value because the download thread goes on changing the data
        // meanwhile.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<Download> (this), bytes, total, growth]
        {
            if (auto* self = weak.get())
            {
                self->owner.listeners.call ([&] (DownloadManager::Listener& l) { l.downloadProgress (self->result.url, bytes, total, growth); });

                // A listener may have cancelled the downloads, so the reference is tested again.
                if (weak.get() != nullptr && self->onProgress)
                    self->onProgress (bytes, total, growth);
            }
        });
    }

    DownloadResult result;
    CompletionCallback onComplete;
    ProgressCallback onProgress;
    std::unique_ptr<CurlInputStream> stream;
    // Guards the replacement of the stream pointer, not the reads made through it by the download
    // thread.
    juce::CriticalSection streamLock;
    DownloadManager& owner;
    juce::String extraHeaders;
    const juce::int64 maxBodyBytes;
    juce::uint32 lastReportTime = 0;
    juce::int64 lastReportBytes = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Download)
};

//==============================================================================
DownloadManager::DownloadManager (int connectTimeout, int shutdownTimeout)
    : manager (CurlManager::getInstance()),
      connectTimeoutMs (connectTimeout),
      shutdownTimeoutMs (shutdownTimeout)
{
}

DownloadManager::~DownloadManager()
{
    cancelAllDownloads();
}

void DownloadManager::setMaxDownloads (int limit)
{
    // Lowering the limit stops nothing that already runs; it only holds back further starts.
    maxDownloads = limit;
    startWaitingDownloads();
}

int DownloadManager::startAsyncDownload (const juce::String& url, const juce::String& postData,
                                         CompletionCallback onComplete, ProgressCallback onProgress,
                                         const juce::String& extraHeaders, juce::int64 maxBodyBytes)
{
    DownloadResult initial;
    initial.url = postData.isNotEmpty() ? juce::URL (url).withPOSTData (postData) : juce::URL (url);
    initial.downloadId = ++nextId;

    downloads.add (new Download (*this, std::move (initial), std::move (onComplete), std::move (onProgress), extraHeaders,
                                 maxBodyBytes));
    startWaitingDownloads();
    return nextId;
}

void DownloadManager::cancelAllDownloads()
{
    // Deleting a download here bypasses finish(), so the count is reset by hand and
    // downloadsFinished() is not sent.
    runningDownloads = 0;

    while (! downloads.isEmpty())
        downloads.removeLast();
}

void DownloadManager::startWaitingDownloads()
{
    for (auto* download : downloads)
    {
        // With a maximum of 2 and three queued, the third waits until finish() lowers the count.
        if (runningDownloads >= maxDownloads)
            break;

        if (! download->started)
        {
            download->started = true;
            ++runningDownloads;
            download->startThread (threadPriority);
        }
    }
}

void DownloadManager::finish (Download* download)
{
    --runningDownloads;
    // Deletes the download, so the pointer must not be used after this.
    downloads.removeObject (download);
    startWaitingDownloads();

    if (downloads.isEmpty())
        listeners.call ([] (Listener& l) { l.downloadsFinished(); });
}
} // namespace Solvi
