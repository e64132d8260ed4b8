// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopProxy.h"

#include <gio/gio.h>

#include <memory>

namespace Solvi
{
namespace
{
// Turns the desktop's manual proxy settings into one proxy URL and a comma-separated list of
// exceptions. read() first makes sure that the schema exists and the mode fits, then asks
// hostAndPort for the HTTPS child and, if that gives nothing, for the SOCKS child.
constexpr const char* proxySchema = "org.gnome.system.proxy";

struct ObjectUnref
{
    // unique_ptr skips the deleter for null, so a null object is not unreferenced.
    void operator() (gpointer object) const { g_object_unref (object); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;

juce::String stringOf (GSettings* settings, const char* key)
{
    // GSettings hands over a copy that the caller must free.
    auto* value = g_settings_get_string (settings, key);
    juce::String text = juce::String::fromUTF8 (value);
    g_free (value);
    return text;
}

/** "host:port" of the schema's child `name`, or empty without a host or a port. */
juce::String hostAndPort (GSettings* proxy, const char* name)
{
    // The name must be a child the schema declares; GSettings treats another as a programming
    // error.
    const Settings child (g_settings_get_child (proxy, name));
    if (child == nullptr)
        return {};

    // Host "::1" with port 8080 gives "[::1]:8080"; a host already in brackets keeps them as they
    // are.
    const auto host = stringOf (child.get(), "host").trim();
    const auto port = g_settings_get_int (child.get(), "port");
    if (host.isEmpty() || port <= 0 || port > 65535)
        return {};

    // A literal IPv6 address needs brackets in a URL.
    return (host.containsChar (':') && ! host.startsWithChar ('[') ? "[" + host + "]" : host) + ":" + juce::String (port);
}
} // namespace

std::optional<DesktopProxy> DesktopProxy::read()
{
    // GSettings aborts the process for a schema it does not know: look it up first.
    auto* source = g_settings_schema_source_get_default();
    // Null when no compiled schemas are found at all.
    if (source == nullptr)
        return std::nullopt;

    // TRUE searches the parent sources too, not just the first schema directory.
    auto* schema = g_settings_schema_source_lookup (source, proxySchema, TRUE);
    if (schema == nullptr)
        return std::nullopt;
    g_settings_schema_unref (schema);

    const Settings proxy (g_settings_new (proxySchema));
    if (proxy == nullptr || stringOf (proxy.get(), "mode") != "manual")
        return std::nullopt;

    DesktopProxy found;
    // An HTTPS host with an unusable port, such as 0, also falls through to SOCKS.
    if (const auto https = hostAndPort (proxy.get(), "https"); https.isNotEmpty())
        found.address = "http://" + https;
    else if (const auto socks = hostAndPort (proxy.get(), "socks"); socks.isNotEmpty())
        found.address = "socks5h://" + socks;
    else
        return std::nullopt;

    juce::StringArray ignored;
    if (auto** hosts = g_settings_get_strv (proxy.get(), "ignore-hosts"))
    {
        for (auto** host = hosts; *host != nullptr; ++host)
            ignored.add (juce::String::fromUTF8 (*host).trim());
        g_strfreev (hosts);
    }
    // Blank entries would leave stray commas: "localhost", " " and "*.lan" become
    // "localhost,*.lan".
    ignored.removeEmptyStrings();
    found.noProxy = ignored.joinIntoString (",");
    return found;
}
} // namespace Solvi
