// SPDX-License-Identifier: GPL-3.0-or-later
// What holds downloads without a pause of the person's: the hours of the download window
// and a metered connection. Neither marks anything paused; both keep the stored queue, and
// what they held runs once they let go.
#include "products/ProductManager.h"

#include "diagnostics/Logging.h"

#include <algorithm>
#include <utility>

using Solvi::log;

void ProductManager::setOutsideDownloadWindow (bool outside, const juce::String& window)
{
    windowText = window;
    windowClosed = outside;
    holdForWindow (outside && ! holdsSetAside);
}

void ProductManager::holdForWindow (bool outside)
{
    if (outside == outsideWindow)
        return;

    outsideWindow = outside;
    if (outside)
    {
        log ("The download window (" + windowText + ") has ended: downloads wait for its start", Solvi::logInfo);
        // Only the downloads: a check that runs goes on, it fetches nothing.
        std::vector<int> stopping;
        for (const auto id : workQueue.getIds())
            if (const auto* product = productSet.find (id); product != nullptr && workQueue.contains (*product, WorkQueue::Work::download))
                stopping.push_back (id);
        for (auto it = stopping.rbegin(); it != stopping.rend(); ++it)
            stopDownload (*it, false, "stopped: outside the download window (" + windowText + ")");
        heldByWindow.insert (heldByWindow.end(), stopping.begin(), stopping.end());
    }
    else
    {
        // A click that set the holds aside says so itself.
        if (! holdsSetAside)
            log ("The download window (" + windowText + ") has begun", Solvi::logInfo);
        const auto held = std::exchange (heldByWindow, {});
        if (resumesStoredQueue)
            resumeStoredQueue();
        else
            for (const auto id : held)
                if (storedQueue.find (id) != nullptr && ! storedQueue.isPaused (id))
                    download (id, false);
    }
    workQueue.tellSize();
}

void ProductManager::setConnectionMetered (bool isMetered)
{
    linkMetered = isMetered;
    holdForMeteredLink (isMetered && ! holdsSetAside);
}

void ProductManager::holdForMeteredLink (bool isMetered)
{
    if (isMetered == metered)
        return;

    metered = isMetered;
    if (metered)
    {
        log ("The connection is metered: automatic updates and downloads wait", Solvi::logInfo);

        // What started without a click stops; it keeps its place for when the flag clears.
        std::vector<int> stopping;
        for (const auto id : automaticDownloads)
            if (getQueuePosition (id) >= 0)
                stopping.push_back (id);
        for (const auto id : stopping)
            stopDownload (id, false, "stopped: the connection is metered");
        continuationWaiting = continuationWaiting || ! stopping.empty();
    }
    else
    {
        if (! holdsSetAside)
            log ("The connection is no longer metered", Solvi::logInfo);
        const auto continuation = std::exchange (continuationWaiting, false);
        const auto updates = std::exchange (autoUpdatesWaiting, false);
        const auto files = std::exchange (autoDownloadsWaiting, {});

        if (continuation)
            resumeStoredQueue();
        if (updates)
            runAutoUpdates();
        for (const auto& [target, url] : files)
            runAutoDownload (target, url);
    }
    workQueue.tellSize();
}

void ProductManager::continueStoredQueue()
{
    // What an earlier run left was not asked for by a click in this one.
    for (const auto& entry : storedQueue.getEntries())
        if (! entry.paused && getQueuePosition (entry.id) < 0)
            automaticDownloads.insert (entry.id);
    resumeStoredQueue();
    // What a metered link holds of it is counted in the queue too.
    workQueue.tellSize();
}

bool ProductManager::waitsForUnmeteredLink (int id)
{
    if (! metered || automaticDownloads.count (id) == 0)
        return false;

    if (! std::exchange (continuationWaiting, true))
        log ("Waiting: the connection is metered; downloads no click asked for wait", Solvi::logInfo);
    return true;
}

void ProductManager::startHeldNow()
{
    if (getWaitingReason().isEmpty())
        return;

    log ("Started now by a click: the held queue runs until it empties", Solvi::logInfo);
    holdsSetAside = true;
    holdForWindow (false);
    holdForMeteredLink (false);
    endSetAsideOnceEmpty();
}

void ProductManager::endSetAsideOnceEmpty()
{
    // A download that left the pool to take a new place is still asked for: only a queue
    // with nothing asked for left (every entry paused, or none) ends the run.
    const auto& entries = storedQueue.getEntries();
    const auto asked = std::any_of (entries.begin(), entries.end(), [] (const auto& entry) { return ! entry.paused; });
    if (! holdsSetAside || getDownloadCount() > 0 || asked)
        return;

    holdsSetAside = false;
    log ("The queue started by a click has emptied: the download window and a metered link hold downloads again", Solvi::logInfo);
    holdForWindow (windowClosed);
    holdForMeteredLink (linkMetered);
}

bool ProductManager::isHeld (int id) const
{
    const auto byWindow = outsideWindow && std::find (heldByWindow.begin(), heldByWindow.end(), id) != heldByWindow.end();
    const auto byLink = metered && automaticDownloads.count (id) > 0;
    return (byWindow || byLink) && anyHeld ({ id });
}

std::vector<int> ProductManager::getHeldIds() const
{
    std::vector<int> ids;
    for (const auto& entry : storedQueue.getEntries())
        if (isHeld (entry.id))
            ids.push_back (entry.id);
    return ids;
}

bool ProductManager::anyHeld (const std::vector<int>& ids) const
{
    return std::any_of (ids.begin(), ids.end(), [this] (int id)
                        { return storedQueue.find (id) != nullptr && ! storedQueue.isPaused (id) && getQueuePosition (id) < 0; });
}

juce::String ProductManager::getWaitingReason() const
{
    if (outsideWindow && anyHeld (heldByWindow))
        return "Waiting for the download window (" + windowText + ")";
    if (metered && (autoUpdatesWaiting || anyHeld ({ automaticDownloads.begin(), automaticDownloads.end() })))
        return "Waiting: the connection is metered";
    return {};
}
