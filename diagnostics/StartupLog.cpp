// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/StartupLog.h"

#include "platform/SystemUptime.h"

namespace Solvi
{
// Reads the clock, computer name and uptime anew on each call, so call it when the log starts; an
// uptime of zero is written as "0".
juce::StringArray startupLogLines (const juce::String& appName, const juce::String& version, const juce::String& transport)
{
    const auto uptime = juce::RelativeTime::milliseconds (systemUptimeMilliseconds());

    return {
        appName + " " + version + " (" + transport + ")",
        juce::Time::getCurrentTime().toString (true, false),
        "Computer Name: " + juce::SystemStats::getComputerName(),
        "Uptime: " + uptime.getDescription ("0")
    };
}
} // namespace Solvi
