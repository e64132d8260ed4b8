// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace Solvi
{
/** One cap on the summed download speed of everything that shares the object, however
    many transfers and threads that is. A reader reports what it received and is told how
    long to wait before reading on; the waits of all readers together keep the total at
    the limit. Idle time is not saved up beyond a short burst, so a pause is not followed
    by a flood.
*/
class BandwidthLimit
{
public:
    /** 0 (the default) or less: no limit. */
    void setBytesPerSecond (juce::int64 bytesPerSecond);
    juce::int64 getBytesPerSecond() const;

    /** Counts received bytes; the milliseconds the caller should wait before reading more
        (0 when under the limit or unlimited). Thread-safe. */
    double take (juce::int64 bytes);

    /** Reads "20M", "500k", "1.5G" or a plain count of bytes (per second); k, M and G are
        powers of 1024 as in curl's --limit-rate. Negative when the text is not a rate. */
    static juce::int64 parseRate (const juce::String& text);

private:
    mutable std::mutex lock;
    juce::int64 rate = 0;
    double nextFreeMs = 0;  // when the bytes taken so far have been paid for
};
} // namespace Solvi
