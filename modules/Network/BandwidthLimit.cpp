// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/BandwidthLimit.h"

namespace Solvi
{
namespace
{
// Unused allowance older than this is forgotten: enough to smooth the gaps between reads,
// too little to let a pause turn into a burst.
constexpr double burstMs = 50.0;
} // namespace

// Turns byte counts into waiting times through one shared point in time, nextFreeMs, which take()
// pushes forward by what the bytes cost at the current rate. The waiting is left to the caller, so
// the mutex is held only for the arithmetic. parseRate() stands apart and turns text into a rate.
void BandwidthLimit::setBytesPerSecond (juce::int64 bytesPerSecond)
{
    const std::lock_guard<std::mutex> guard (lock);
    rate = juce::jmax ((juce::int64) 0, bytesPerSecond);
    nextFreeMs = 0;
}

juce::int64 BandwidthLimit::getBytesPerSecond() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return rate;
}

double BandwidthLimit::take (juce::int64 bytes)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (rate <= 0 || bytes <= 0)
        return 0.0;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // At 1000 bytes per second, 200 bytes after a long idle time give now - 50 + 200, a wait of
    // 150 ms; a second reader taking 200 at that moment waits 350 ms.
    nextFreeMs = juce::jmax (nextFreeMs, now - burstMs) + (double) bytes * 1000.0 / (double) rate;
    return juce::jmax (0.0, nextFreeMs - now);
}

juce::int64 BandwidthLimit::parseRate (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.kKmMgG") || ! juce::CharacterFunctions::isDigit (trimmed[0]))
        return -1;

    const auto suffix = juce::CharacterFunctions::toLowerCase (trimmed.getLastCharacter());
    const auto number = juce::CharacterFunctions::isDigit (suffix) ? trimmed : trimmed.dropLastCharacters (1);
    if (! number.containsOnly ("0123456789.") || number.indexOfChar ('.') != number.lastIndexOfChar ('.'))
        return -1;

    const double unit = suffix == 'k' ? 1024.0 : suffix == 'm' ? 1048576.0 : suffix == 'g' ? 1073741824.0 : 1.0;
    return (juce::int64) (number.getDoubleValue() * unit);
}
} // namespace Solvi
