// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/DownloadWindow.h"

#include "settings/JsonFile.h"

namespace
{
// The three keys are shared by read() and write(), so a key changed here leaves the value stored
// under the old one unread.
const char* const enabledKey = "/download_window";
const char* const startKey = "/download_window_start";
const char* const endKey = "/download_window_end";
} // namespace

bool DownloadWindow::isOpenAt (juce::Time localTime) const
{
    if (! enabled || startMinute == endMinute)
        return true;

    // Seconds are dropped: with the default hours, 60 to 420, the window is open from 01:00:00
    // through 06:59:59.
    const auto minute = localTime.getHours() * 60 + localTime.getMinutes();
    if (startMinute < endMinute)
        return minute >= startMinute && minute < endMinute;
    // Over midnight either side will do. From 23:00 (1380) to 06:00 (360), 23:30 is 1410 and
    // passes the first test, 05:00 is 300 and passes the second, noon is 720 and fails both.
    return minute >= startMinute || minute < endMinute;
}

juce::String DownloadWindow::describe() const
{
    return formatTime (startMinute) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + formatTime (endMinute);
}

std::optional<int> DownloadWindow::parseTime (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto hours = trimmed.upToFirstOccurrenceOf (":", false, false);
    const auto minutes = trimmed.fromFirstOccurrenceOf (":", false, false);

    // The shape is settled before any number is read, since getIntValue() gives 0 for text without
    // digits. "7:5" fails on its one-digit minutes, "1:20:30" because everything after the first
    // colon counts as minutes.
    if (! trimmed.containsChar (':') || hours.isEmpty() || hours.length() > 2 || minutes.length() != 2
        || ! hours.containsOnly ("0123456789") || ! minutes.containsOnly ("0123456789"))
        return std::nullopt;

    const auto h = hours.getIntValue(), m = minutes.getIntValue();
    if (h > 23 || m > 59)
        return std::nullopt;
    // "7:05" gives 425. The result lies between 0 and 1439, as "24:00" was refused above.
    return h * 60 + m;
}

juce::String DownloadWindow::formatTime (int minuteOfDay)
{
    return juce::String (minuteOfDay / 60).paddedLeft ('0', 2) + ":" + juce::String (minuteOfDay % 60).paddedLeft ('0', 2);
}

DownloadWindow DownloadWindow::read (const Solvi::JsonFile& settings)
{
    DownloadWindow window;
    window.enabled = settings.get (enabledKey, false);
    // A missing key reads as empty text, which parseTime() refuses, so each end falls back to its
    // own default independently of the other.
    window.startMinute = parseTime (settings.get (startKey, "")).value_or (window.startMinute);
    window.endMinute = parseTime (settings.get (endKey, "")).value_or (window.endMinute);
    return window;
}

void DownloadWindow::write (Solvi::JsonFile& settings) const
{
    settings.set (enabledKey, enabled);
    settings.set (startKey, formatTime (startMinute));
    settings.set (endKey, formatTime (endMinute));
}
