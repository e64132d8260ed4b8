// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Solvi
{
/** The proxy the desktop's own settings name for secure connections: GNOME's
    "org.gnome.system.proxy" schema, read through GSettings (dconf on a GNOME, Cinnamon or
    Budgie desktop, whichever backend GSETTINGS_BACKEND names otherwise). */
struct DesktopProxy
{
    /** "http://host:port" for the HTTPS proxy, or "socks5h://host:port" when only a SOCKS
        host is set (the proxy then resolves the names, as the desktop's own programs let it). */
    juce::String address;

    /** The desktop's "ignore-hosts", comma-separated as libcurl's no-proxy list takes them. */
    juce::String noProxy;

    /** The manual proxy of the desktop; none when the schema is not installed, the mode is
        not "manual", or no host is set. An automatic (PAC) setting also gives none: running
        the desktop's script is a browser's work, and a direct connection is then tried. */
    static std::optional<DesktopProxy> read();
};
} // namespace Solvi
