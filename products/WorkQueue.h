// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"
#include "modules/Network/BandwidthLimit.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ProductEvents;
class ProductSet;

namespace Solvi
{
class MultiplexedCurl;
}

/** The work waiting on and running for the products: the queue the user sees, the three
    single-thread pools that do the work (general work, downloads, installers), the
    transfer object the downloads of a batch share, the statistics of the batch, and why
    each product's last work failed.

    The queue's size is told on the event channel whenever it changes, under the queue's
    lock, so that sizes arrive in the order they came about. Any thread unless noted.
*/
class WorkQueue
{
public:
    /** What a queue entry waits for. */
    enum class Work
    {
        download,
        verification
    };

    explicit WorkQueue (ProductEvents& events);
    ~WorkQueue();

    //==============================================================================
    /** Guards the entries, and the batch marks of the files of queued products. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void add (product::Instance& product, Work work);
    void remove (product::Instance& product, Work work);

    /** Empties the queue and returns the ids it held, in order. */
    std::vector<int> takeAll();

    /** The queued ids, in order. */
    std::vector<int> getIds() const;

    int size() const;
    int position (int id) const;
    bool contains (const product::Instance& product, Work work) const;
    bool isVerifying (int id) const;
    bool hasWaitingDownloads() const;
    /** The products whose download is queued or running. */
    int downloadCount() const;
    bool hasWaitingInstallers() const;

    /** Tells the queue's present size again (after work that changed it from outside). */
    void tellSize();

    //==============================================================================
    void addGeneralJob (juce::ThreadPoolJob* job) { generalPool.addJob (job, true); }
    void addDownloadJob (juce::ThreadPoolJob* job) { downloadPool.addJob (job, true); }
    void addInstallerJob (juce::ThreadPoolJob* job) { installerPool.addJob (job, true); }

    int getDownloadJobCount() const { return downloadPool.getNumJobs(); }
    juce::ThreadPoolJob* getGeneralJob (int index) const { return generalPool.getJob (index); }
    int getGeneralJobCount() const { return generalPool.getNumJobs(); }
    void removeGeneralJob (juce::ThreadPoolJob* job) { generalPool.removeJob (job, true, stopWaitMs); }

    /** Removes the download jobs the selector picks (all with none), interrupting a running
        one and waiting for it to end. */
    void removeDownloadJobs (juce::ThreadPool::JobSelector* selector);

    /** Stops every job of the three pools (running ones are interrupted; each pool waits up
        to 5 s for its job to end) and empties the queue. `stopDownloads` picks, and tells
        why, the download jobs first. */
    void stopAllJobs (juce::ThreadPool::JobSelector& stopDownloads);

    /** True when no job waits or runs in any of the three pools. */
    bool hasNoJobs() const;

    /** True while an install, update, repair, uninstall or folder move is queued or runs:
        the work a person gives up by quitting. Quick checks and file-list loads are not. */
    bool hasProductTasks() const;

    //==============================================================================
    /** The transfer object of the running batch, made by the first download that needs it. */
    Solvi::MultiplexedCurl& getTransfers();

    /** Lets the transfer object go when the calling download is the last one of its batch. */
    void releaseTransfersAfterLastDownload();

    /** Starts a new batch when no download job is left: a new start time and transfer object. */
    bool startBatchIfIdle();

    const std::shared_ptr<Solvi::BandwidthLimit>& getBandwidthLimit() const noexcept { return bandwidthLimit; }

    //==============================================================================
    /** The number that marks the files of the running batch. */
    int getBatchNumber() const noexcept { return batchNumber; }
    juce::Time getBatchStartTime() const noexcept { return batchStartTime; }
    juce::int64 getBatchTotalBytes (const ProductSet& products) const;
    juce::int64 getBatchDoneBytes (const ProductSet& products) const;
    int getBatchFileCount (const ProductSet& products) const;
    int getBatchFilesDone (const ProductSet& products) const;

    double getCurrentSpeed() const noexcept { return currentSpeed; }
    void setCurrentSpeed (double bytesPerSecond) noexcept { currentSpeed = bytesPerSecond; }

    /** Bytes downloaded in this run, counted as the products' files fill. */
    juce::int64 getDownloadedBytes() const;
    void addDownloadedBytes (juce::int64 bytes);

    /** Remembers a product whose download finished, for the batch's notification. */
    void addFinished (const juce::String& productName);

    /** When the queue is empty: the names the batch finished, and the next batch number
        when there were any. Empty while work is queued. */
    juce::StringArray endBatchIfDone();

    //==============================================================================
    /** Logs why a download, verification or installation of the product ended without
        success, as one ERR line (name + ": " + reason), and keeps the reason. */
    void reportFailure (int id, const juce::String& name, const juce::String& reason);

    /** The reason reported last for the product since its last download was queued;
        empty when there is none. */
    juce::String getFailureReason (int id) const;
    void forgetFailure (int id);

private:
    struct Entry
    {
        product::Instance* product = nullptr;
        Work work = Work::download;
    };

    void tellSizeLocked();

    static constexpr int stopWaitMs = 5000;

    ProductEvents& events;

    juce::CriticalSection lock;
    std::vector<Entry> entries;
    juce::StringArray finishedNames;

    // Declared before the pools: a job's last words (its destructor, which the pool runs
    // after it has let go of the job) still find them.
    mutable juce::CriticalSection failureLock;
    std::map<int, juce::String> failureReasons;

    mutable juce::CriticalSection bytesLock;
    juce::int64 downloadedBytes = 0;

    juce::ThreadPool generalPool { 1, 0, juce::Thread::Priority::low };
    juce::ThreadPool downloadPool { 1, 0, juce::Thread::Priority::low };
    juce::ThreadPool installerPool { 1, 0, juce::Thread::Priority::low };

    const std::shared_ptr<Solvi::BandwidthLimit> bandwidthLimit = std::make_shared<Solvi::BandwidthLimit>();
    std::unique_ptr<Solvi::MultiplexedCurl> transfers;

    std::atomic<int> batchNumber { 1 };
    juce::Time batchStartTime;
    std::atomic<double> currentSpeed { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (WorkQueue)
};
