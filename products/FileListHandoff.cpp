// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/FileListHandoff.h"

// Keeps a count per product under the lock and mirrors it into that product's flag, which waitFor
// polls without taking the lock. Each call of sent needs one matching call of handled, or the flag
// stays set and waiters run into their time limit.
void FileListHandoff::sent (product::Instance& product)
{
    const juce::ScopedLock sl (lock);
    ++inFlight[product.id];
    product.fileListPending = true;
}

void FileListHandoff::handled (int id, product::Instance* product)
{
    const juce::ScopedLock sl (lock);
    auto& count = inFlight[id];
    // Clamped, so an unmatched call cannot leave a negative count that would swallow the next
    // sent.
    count = juce::jmax (0, count - 1);

    if (product != nullptr)
        product->fileListPending = count > 0;

    if (count == 0)
        inFlight.erase (id);

    handledEvent.signal();
}

bool FileListHandoff::waitFor (const product::Instance& product, const std::function<bool()>& shouldStop) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;

    while (product.fileListPending)
    {
        if (shouldStop() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        // Each handled list wakes one waiter; another one looks again within 10 ms.
        handledEvent.wait (10);
    }

    return true;
}
