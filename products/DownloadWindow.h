// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Solvi
{
class JsonFile;
}

/** "Only download between 01:00 and 07:00": the hours of the day in which downloads run,
    by the local clock. Kept in the settings as "/download_window" (on or off, off when
    absent), "/download_window_start" and "/download_window_end" ("HH:MM"). */
struct DownloadWindow
{
    bool enabled = false;
    int startMinute = 60; // minutes after midnight
    int endMinute = 7 * 60;

    /** Whether downloads may run at `localTime`: always while the window is off. A window
        whose end comes before its start runs over midnight; one whose start and end are
        the same is the whole day. The start belongs to the window, the end does not. */
    bool isOpenAt (juce::Time localTime) const;

    /** "01:00–07:00" */
    juce::String describe() const;

    /** The minute of the day that "HH:MM" or "H:MM" names, or nothing for any other text. */
    static std::optional<int> parseTime (const juce::String& text);
    static juce::String formatTime (int minuteOfDay);

    /** The stored window; stored times that do not parse keep their defaults. */
    static DownloadWindow read (const Solvi::JsonFile& settings);
    void write (Solvi::JsonFile& settings) const;
};
