// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProgressReports.h"

#include "products/ProductEvents.h"
#include "products/WorkQueue.h"

// Turns a product's per-file byte counts into fractions of the whole, and passes each rise in
// bytes to the work queue's running total. Download and check progress pass the same gate: a rise
// of 0.001 with 50 ms since the last report, or any fraction from 0.999 up at once. Both stamp
// lastProgressTime, so a report of one kind also holds back the next of the other.
ProgressReports::ProgressReports (WorkQueue& workQueue, ProductEvents& eventChannel)
    : queue (workQueue), events (eventChannel)
{
}

void ProgressReports::downloadProgressed (product::Instance& product)
{
    const auto n = (int) product.files.size();
    juce::int64 total = 0, done = 0;
    int complete = 0;

    for (const auto& file : product.files)
    {
        total += file.size;
        done += file.downloaded;
        complete += file.downloaded == file.size ? 1 : 0;
    }

    // Only a rise counts: 500 bytes summed before and 700 now add 200. A fall adds nothing but
    // becomes the new base, so bytes fetched again count again.
    if (done > product.lastSummedBytes)
        queue.addDownloadedBytes (done - product.lastSummedBytes);
    product.lastSummedBytes = done;

    const auto bytesFraction = n > 0 && total > 0 ? juce::jmin (1.0, (double) done / (double) total) : 0.0;
    const auto filesFraction = n > 0 ? juce::jmin (1.0, (double) complete / (double) n) : 0.0;
    const auto now = juce::Time::currentTimeMillis();

    if (bytesFraction >= 0.999
        || (bytesFraction - product.progress >= 0.001 && now - product.lastProgressTime >= 50))
    {
        product.lastProgressTime = now;
        product.progress = bytesFraction;
        product.fileFraction = filesFraction;
        events.productProgressChanged (product.id);
    }
}

void ProgressReports::checkProgressed (product::Instance& product, double fraction)
{
    const auto now = juce::Time::currentTimeMillis();
    if (fraction >= 0.999 || (fraction - product.verifyProgress >= 0.001 && now - product.lastProgressTime >= 50))
    {
        product.lastProgressTime = now;
        product.verifyProgress = fraction;
        events.productProgressChanged (product.id);
    }
}
