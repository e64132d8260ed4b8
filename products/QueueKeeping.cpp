// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's part in keeping the queue across runs: what is kept as downloads are
// queued, what an earlier run left is continued, and pausing, which keeps a download's
// place and its part files.
#include "products/ProductManager.h"

#include "diagnostics/Logging.h"

using Solvi::log;

// Keeps the stored queue, the products' paused flags and the running downloads in step. Pausing
// and resuming change the stored entries first; showPausedStates then copies the flags to the
// products and tells of those that changed. resumeStoredQueue turns the unpaused entries into
// downloads or checks and drops those with nothing left to do. It needs the account's products to
// be listed by then, since an entry whose product is not found is removed.
void ProductManager::keepInStoredQueue (const product::Instance& product, StoredQueue::Ask ask)
{
    // An entry already there stays paused through add, so the flag is lifted separately below.
    storedQueue.add (product.id, product.name, ask);

    // Asking for a paused product again is resuming it.
    if (storedQueue.isPaused (product.id))
    {
        storedQueue.setPaused (product.id, false);
        showPausedStates();
    }
}

void ProductManager::showPausedStates()
{
    for (const auto id : productSet.getIds())
    {
        auto& product = *productSet.find (id);
        const auto* entry = storedQueue.find (id);
        const auto paused = entry != nullptr && entry->paused;
        if (paused != product.paused.get())
        {
            product.paused = paused;
            // An idle product has no job to report progress, so the fraction kept at the pause
            // stands in for it: an entry with done 0.4 shows as 40 percent.
            if (paused && product.jobState == idle)
                product.fileFraction = entry->done;
            events.productStateChanged (id);
        }
    }
}

void ProductManager::resumeStoredQueue()
{
    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    // A copy, since the loop removes entries from the queue's own list.
    const auto entries = storedQueue.getEntries();
    for (const auto& entry : entries)
    {
        if (entry.paused)
            continue;

        const auto* product = findProduct (entry.id);
        if (product == nullptr)
        {
            log ("Dropped from the queue: " + entry.name + " is no longer in the account", Solvi::logWarning);
            storedQueue.remove (entry.id);
            continue;
        }

        // An installed product has nothing to fetch for an install or update, but a repair still
        // has its files to check.
        const auto needsFiles = product->installState == notInstalled || product->installState == outdated;
        if (! needsFiles && entry.ask != StoredQueue::Ask::repair)
        {
            log ("Dropped from the queue: " + product->name + " is installed", Solvi::logInfo);
            storedQueue.remove (entry.id);
            continue;
        }

        // Work already under way or waiting is left alone, so going through the queue again starts
        // nothing twice.
        if (getQueuePosition (entry.id) >= 0 || waitsForUnmeteredLink (entry.id))
            continue;

        log ("Continuing from an earlier run: " + product->name + " (" + StoredQueue::askName (entry.ask) + ")", Solvi::logInfo);
        // A repair starts again from the check that finds what to fetch.
        if (entry.ask == StoredQueue::Ask::repair && ! needsFiles)
            verifyProduct (entry.id, true, true);
        else
            download (entry.id, false);
    }
}

bool ProductManager::pause (int id)
{
    return pause (id, "paused");
}

bool ProductManager::pause (int id, const juce::String& reason)
{
    if (storedQueue.find (id) == nullptr)
        return false;

    // Read before stopDownload, because the fraction kept and the size told at the end both depend
    // on the state before the stop.
    const auto held = isHeld (id);
    if (auto* product = findProduct (id))
        storedQueue.setPaused (id, true, product->jobState == downloading || held ? product->fileFraction.get() : 0.0);
    stopDownload (id, false, reason);
    showPausedStates();
    if (held)
        workQueue.tellSize();
    return true;
}

bool ProductManager::pauseAll()
{
    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    bool paused = false;
    // pause stands first in the || below: the other way round, the first success would keep the
    // remaining entries from being paused.
    for (const auto& entry : std::vector<StoredQueue::Entry> (storedQueue.getEntries()))
        if (! entry.paused)
            paused = pause (entry.id) || paused;
    return paused;
}

bool ProductManager::resumeAll()
{
    std::vector<int> ids;
    for (const auto& entry : storedQueue.getEntries())
        ids.push_back (entry.id);
    return resume (ids);
}

bool ProductManager::resume (const std::vector<int>& ids)
{
    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    bool resumed = false;
    for (const auto id : ids)
    {
        resumed = resumed || storedQueue.isPaused (id);
        storedQueue.setPaused (id, false);
        // Resumed by a click: it runs on a metered link too.
        automaticDownloads.erase (id);
    }

    showPausedStates();
    // This goes through the whole queue, not just the given ids.
    if (resumed)
        resumeStoredQueue();
    return resumed;
}
