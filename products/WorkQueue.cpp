// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/WorkQueue.h"

#include "diagnostics/Logging.h"
#include "modules/Network/MultiplexedCurl.h"
#include "products/ProductEvents.h"
#include "products/ProductSet.h"
#include "SolviVersion.h"

#include <algorithm>

// Keeps the ordered list of waiting work, stops and inspects the three thread pools, and adds up
// the files of the current batch. The entries, the finished names and the step to the next batch
// are guarded by one lock; downloaded bytes and failure reasons have their own, so reporting them
// does not wait for the queue. A batch opens with startBatchIfIdle(), gathers names through
// addFinished(), and closes in endBatchIfDone() once no entry is left.
WorkQueue::WorkQueue (ProductEvents& eventChannel)
    : events (eventChannel)
{
}

WorkQueue::~WorkQueue() = default;

//==============================================================================
void WorkQueue::add (product::Instance& product, Work work)
{
    const juce::ScopedLock sl (lock);
    // The entry holds a plain pointer, so the product must outlive it. Nothing here looks for
    // duplicates; a caller that wants one entry per product and kind of work has to ask contains()
    // first.
    entries.push_back ({ &product, work });
    tellSizeLocked();
}

// Erases every entry with this product and this kind of work, and does nothing if there is none;
// an entry for the same product with other work stays. No size event is sent from here; tellSize()
// sends one.
void WorkQueue::remove (product::Instance& product, Work work)
{
    const juce::ScopedLock sl (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&product, work] (const Entry& e) { return e.product == &product && e.work == work; }),
                   entries.end());
}

std::vector<int> WorkQueue::takeAll()
{
    const juce::ScopedLock sl (lock);
    // getIds() takes the same lock again, which works because a JUCE critical section is
    // re-entrant. Holding it throughout keeps an entry added meanwhile from being cleared without
    // being returned.
    const auto ids = getIds();
    entries.clear();
    tellSizeLocked();
    return ids;
}

std::vector<int> WorkQueue::getIds() const
{
    const juce::ScopedLock sl (lock);
    std::vector<int> ids;
    for (const auto& entry : entries)
        ids.push_back (entry.product->id);
    return ids;
}

int WorkQueue::size() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

// Counts from 0 at the front and gives the first match: with products 7, 4, 7 queued, 7 is at 0
// and 4 at 1. An id that is not queued gives -1.
int WorkQueue::position (int id) const
{
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].product->id == id)
            return (int) i;
    return -1;
}

bool WorkQueue::contains (const product::Instance& product, Work work) const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (entries.begin(), entries.end(), [&product, work] (const Entry& e) { return e.product == &product && e.work == work; });
}

bool WorkQueue::isVerifying (int id) const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (entries.begin(), entries.end(), [id] (const Entry& e) { return e.product->id == id && e.work == Work::verification; });
}

bool WorkQueue::hasWaitingDownloads() const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.work == Work::download; });
}

int WorkQueue::downloadCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.work == Work::download; });
}

// True as soon as one waiting download lists at least one installer among its files; verifications
// are passed over.
bool WorkQueue::hasWaitingInstallers() const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (entries.begin(), entries.end(), [] (const Entry& e)
                        {
                            return e.work == Work::download
                                   && std::any_of (e.product->files.begin(), e.product->files.end(),
                                                   [] (const auto& f) { return product::isInstaller (f.path); });
                        });
}

void WorkQueue::tellSize()
{
    const juce::ScopedLock sl (lock);
    tellSizeLocked();
}

// The caller must hold the lock, so the size sent matches the change just made and sizes go out in
// the order of the changes.
void WorkQueue::tellSizeLocked()
{
    events.queueSizeChanged ((int) entries.size());
}

//==============================================================================
void WorkQueue::removeDownloadJobs (juce::ThreadPool::JobSelector* selector)
{
    // Running jobs are asked to stop and waited for up to stopWaitMs; a null selector takes every
    // download job.
    downloadPool.removeAllJobs (true, stopWaitMs, selector);
}

void WorkQueue::stopAllJobs (juce::ThreadPool::JobSelector& stopDownloads)
{
    generalPool.removeAllJobs (true, stopWaitMs);
    // The selected downloads are stopped first, then whatever else is left in the pool.
    downloadPool.removeAllJobs (true, stopWaitMs, &stopDownloads);
    downloadPool.removeAllJobs (true, stopWaitMs);
    installerPool.removeAllJobs (true, stopWaitMs);

    // Taken only after the pools were stopped: a job on its way out that calls into the queue
    // would block on this lock, and the waits above would run to their limit.
    const juce::ScopedLock sl (lock);
    finishedNames.clear();
    entries.clear();
}

bool WorkQueue::hasNoJobs() const
{
    return generalPool.getNumJobs() == 0 && downloadPool.getNumJobs() == 0 && installerPool.getNumJobs() == 0;
}

bool WorkQueue::hasProductTasks() const
{
    if (size() > 0 || downloadPool.getNumJobs() > 0 || installerPool.getNumJobs() > 0)
        return true;

    // The general pool also runs quick checks, file-list loads and housekeeping, which may
    // simply stop; uninstalls and folder moves run there too and leave work half done.
    const auto names = generalPool.getNamesOfAllJobs (false);
    return names.contains ("DeleteProductJob") || names.contains ("MoveContentFolderJob");
}

//==============================================================================
Solvi::MultiplexedCurl& WorkQueue::getTransfers()
{
    // Created on first use, so the bandwidth limit is the one in force at that moment.
    if (transfers == nullptr)
    {
        transfers = std::make_unique<Solvi::MultiplexedCurl> (8);
        transfers->userAgent = "depot/" SOLVI_APP_VERSION;
        transfers->bandwidthLimit = bandwidthLimit;
    }
    return *transfers;
}

void WorkQueue::releaseTransfersAfterLastDownload()
{
    // One job is allowed for because a download job that calls this is still in the pool itself.
    if (downloadPool.getNumJobs() <= 1)
        transfers.reset();
}

bool WorkQueue::startBatchIfIdle()
{
    if (downloadPool.getNumJobs() != 0)
        return false;

    batchStartTime = juce::Time::getCurrentTime();
    // Drops what the last batch used; the next getTransfers() builds a new one.
    transfers.reset();
    return true;
}

namespace
{
// Sums f over the files marked with this batch number, so files of earlier batches drop out
// without having their marks reset.
template <typename Value, typename Function>
Value sumOverBatch (const ProductSet& products, int batch, Function f)
{
    Value total = 0;
    for (const auto id : products.getIds())
        if (const auto* product = products.find (id))
            for (const auto& file : product->files)
                if (file.batchMark == batch)
                    total += f (file);
    return total;
}
} // namespace

juce::int64 WorkQueue::getBatchTotalBytes (const ProductSet& products) const
{
    const juce::ScopedLock sl (lock);
    return sumOverBatch<juce::int64> (products, batchNumber, [] (const auto& f) { return f.size; });
}

juce::int64 WorkQueue::getBatchDoneBytes (const ProductSet& products) const
{
    const juce::ScopedLock sl (lock);
    return sumOverBatch<juce::int64> (products, batchNumber, [] (const auto& f) { return f.downloaded; });
}

int WorkQueue::getBatchFileCount (const ProductSet& products) const
{
    const juce::ScopedLock sl (lock);
    return sumOverBatch<int> (products, batchNumber, [] (const auto&) { return 1; });
}

int WorkQueue::getBatchFilesDone (const ProductSet& products) const
{
    const juce::ScopedLock sl (lock);
    // A file is done when its downloaded bytes equal its listed size, so an empty file counts from
    // the start.
    return sumOverBatch<int> (products, batchNumber, [] (const auto& f) { return f.downloaded == f.size ? 1 : 0; });
}

juce::int64 WorkQueue::getDownloadedBytes() const
{
    const juce::ScopedLock sl (bytesLock);
    return downloadedBytes;
}

void WorkQueue::addDownloadedBytes (juce::int64 bytes)
{
    const juce::ScopedLock sl (bytesLock);
    downloadedBytes += bytes;
}

void WorkQueue::addFinished (const juce::String& productName)
{
    const juce::ScopedLock sl (lock);
    finishedNames.add (productName);
}

juce::StringArray WorkQueue::endBatchIfDone()
{
    const juce::ScopedLock sl (lock);
    // The batch goes on while anything is queued, and a queue that emptied with no finished
    // product closes nothing.
    if (! entries.empty() || finishedNames.isEmpty())
        return {};

    // Copied before the list is cleared. If batch 3 finished two products, both names are returned
    // and the number becomes 4, so the batch sums no longer count files marked 3.
    const auto names = finishedNames;
    finishedNames.clear();
    ++batchNumber;
    return names;
}

//==============================================================================
void WorkQueue::reportFailure (int id, const juce::String& name, const juce::String& reason)
{
    Solvi::log (name + ": " + reason, Solvi::logError);

    const juce::ScopedLock sl (failureLock);
    // A later failure of the same product replaces the reason kept for it.
    failureReasons[id] = reason;
}

juce::String WorkQueue::getFailureReason (int id) const
{
    const juce::ScopedLock sl (failureLock);
    const auto it = failureReasons.find (id);
    // Looked up with find() so that asking about a product without a failure adds no entry; the
    // answer is then an empty string.
    return it != failureReasons.end() ? it->second : juce::String();
}

void WorkQueue::forgetFailure (int id)
{
    const juce::ScopedLock sl (failureLock);
    failureReasons.erase (id);
}
