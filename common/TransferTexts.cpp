// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TransferTexts.h"

#include "common/ByteFormat.h"

#include <cmath>

namespace Solvi
{
// Turns transfer progress into display text. The static functions only format the numbers they are
// given, while RemainingTime and Speed each hold one smoothed value between calls and pass it to
// duration and speed. Each transfer or batch therefore needs its own object, fed regularly, since
// the smoothing counts samples and not time.
juce::String TransferTexts::percent (double fraction)
{
    // Cutting instead of rounding keeps "100.0%" for a finished transfer: 0.9996 gives 999 tenths,
    // so "99.9%".
    const auto tenths = std::trunc (juce::jlimit (0.0, 1.0, fraction) * 1000.0);
    return juce::String (tenths * 0.1, 1) + "%";
}

juce::String TransferTexts::bytes (juce::int64 count)
{
    return formatBytes (count, 1000, 2, false);
}

juce::String TransferTexts::speed (double megabytesPerSecond)
{
    const auto rounded = [] (double value)
    { return value >= 10.0 ? juce::String (std::round (value), 0) : juce::String (value, 1); };

    if (megabytesPerSecond >= 1.0)
        return rounded (megabytesPerSecond) + " MB/s";

    if (megabytesPerSecond >= 0.001)
        return rounded (megabytesPerSecond * 1000.0) + " KB/s";

    return "-";
}

juce::String TransferTexts::duration (double seconds)
{
    const auto minutesText = [] (double s)
    {
        // Whole minutes are cut, and anything below two reads "1 minute", even 0 seconds.
        const auto minutes = (juce::int64)std::trunc (s / 60.0);
        return minutes <= 1 ? juce::String ("1 minute") : juce::String (minutes) + " minutes";
    };

    if (seconds < 3600.0)
        return minutesText (seconds);

    const auto hours = (juce::int64)std::trunc (seconds / 3600.0);
    const auto rest = seconds - 3600.0 * (double)hours;
    return (hours == 1 ? juce::String ("1") : juce::String (hours)) + " hour " + minutesText (rest);
}

juce::String TransferTexts::RemainingTime::update (double elapsedSeconds, juce::int64 totalBytes,
                                                   juce::int64 doneBytes)
{
    if (elapsedSeconds < 5.0)
        return "...";

    // Nothing received yet gives no rate to estimate from.
    if (doneBytes <= 0)
        return "...";

    // Remaining bytes divided by the average rate so far: 25 of 100 MB after 100 s leaves 75 * 100
    // / 25 = 300 s.
    const auto needed =
        (double)(totalBytes - doneBytes) * juce::jmax (elapsedSeconds, 1.0) / (double)doneBytes;

    if (needed >= 86400.0)
        return "...";
    // Also catches a negative result, when more bytes arrived than the total announced.
    if (needed < 0.001)
        return "---";
    if (needed < 60.0)
        return "< 1 min";

    // Only estimates between a minute and a day get here; the early returns leave the smoothed
    // value as it was.
    smoothed += 0.02 * (needed - smoothed);
    return duration (smoothed);
}

juce::String TransferTexts::Speed::update (double bytesPerSecond)
{
    const auto measured = bytesPerSecond * 1.0e-6;
    // Zero stands for "no sample yet", so the first sample is taken whole instead of climbing from
    // 0. After 10 MB/s, a sample of 20 moves the value to 10.5.
    smoothed = smoothed == 0.0 ? measured : smoothed + 0.05 * (measured - smoothed);
    return speed (smoothed);
}

juce::String TransferTexts::Speed::reset()
{
    smoothed = 0;
    return "-";
}
} // namespace Solvi
