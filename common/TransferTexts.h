// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The texts of the download display: percentage, speed and time left, written the same
    way wherever a transfer is shown (the application's queue, the command-line client).
*/
struct TransferTexts
{
    /** The fraction cut to tenths of a percent with one decimal: 0.4567 → "45.6%". */
    static juce::String percent (double fraction);

    /** Bytes done or in total: base 1000, two decimals ("1.23 MB"). */
    static juce::String bytes (juce::int64 count);

    /** "13 MB/s", "5.0 KB/s", ... from megabytes per second; "-" below 1 KB/s. */
    static juce::String speed (double megabytesPerSecond);

    /** "1 minute", "2 minutes", "1 hour 5 minutes", "2 hour 1 minute" for a duration. */
    static juce::String duration (double seconds);

    //==============================================================================
    /** The time left of a batch, smoothed over the updates it is given. */
    class RemainingTime
    {
    public:
        /** "..." for the first five seconds and for a day or more, "---" when nothing is
            left, "< 1 min" under a minute, else the smoothed duration. */
        juce::String update (double elapsedSeconds, juce::int64 totalBytes, juce::int64 doneBytes);

    private:
        // Starts at 0 and is never reset, so the first estimates climb towards the real one.
        double smoothed = 0;
    };

    /** Megabytes per second, smoothed: each sample moves the value 5 % of the way. */
    class Speed
    {
    public:
        /** Takes a sample in bytes per second and returns the text of the smoothed value. */
        juce::String update (double bytesPerSecond);

        /** Back to no speed: "-". */
        juce::String reset();

    private:
        double smoothed = 0;
    };
};
} // namespace Solvi
