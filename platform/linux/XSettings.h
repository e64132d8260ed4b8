// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace Solvi
{
/** The settings a desktop's settings manager serves to X clients (the XSETTINGS
    protocol): GNOME's gsd-xsettings, xfsettingsd or xsettingsd own the selection
    "_XSETTINGS_S<screen>" and keep the settings in the property "_XSETTINGS_SETTINGS"
    of the owner's window. */
struct XSettings
{
    std::map<juce::String, int> integers;
    std::map<juce::String, juce::String> strings;

    /** The integer setting `name`, when the desktop serves one. */
    std::optional<int> integer (const juce::String& name) const;

    /** The settings of the property's bytes; none when they are cut short or malformed,
        since a half-read list could hold wrong values. Colours are skipped. */
    static std::optional<XSettings> parse (const void* data, size_t size);

    /** The settings of the display's default screen (`displayName` as XOpenDisplay takes
        it; empty for $DISPLAY). None when no display can be opened or no settings
        manager runs there. */
    static std::optional<XSettings> read (const juce::String& displayName = {});
};
} // namespace Solvi
