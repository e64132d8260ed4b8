// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>

/** Counts the file lists handed from jobs to the message thread and not applied yet, per
    product, so that a job can wait until its product's list is in place. A product's
    `fileListPending` flag stays set until the last of its lists is through. Any thread.
*/
class FileListHandoff
{
public:
    /** A list of the product is on its way to the message thread. */
    void sent (product::Instance& product);

    /** A list of the product has been applied or dropped (`product` may be gone: null). */
    void handled (int id, product::Instance* product);

    /** Waits until the product's lists have been applied; false when `shouldStop` said so
        or the wait limit passed first. */
    bool waitFor (const product::Instance& product, const std::function<bool()>& shouldStop) const;

    /** How long a job waits for a file list before it ends with that reason. */
    void setWaitLimit (int milliseconds) noexcept { waitMs = milliseconds; }
    int getWaitLimit() const noexcept { return waitMs; }

private:
    juce::CriticalSection lock;
    std::map<int, int> inFlight;
    /** Signalled whenever a file list has been handled, so a waiting job goes on at once. */
    mutable juce::WaitableEvent handledEvent;
    std::atomic<int> waitMs { 30000 };
};
