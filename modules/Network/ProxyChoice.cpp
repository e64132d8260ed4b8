// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/ProxyChoice.h"

#include "platform/linux/DesktopProxy.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace Solvi
{
namespace
{
std::mutex choiceLock;
ProxyChoice current;

// A batch creates a transfer handle for every file: the desktop's settings are read again
// only when they are older than this.
constexpr double desktopRereadMs = 10000.0;
std::optional<DesktopProxy> desktopProxy;
double desktopReadAt = -desktopRereadMs;

// The variables libcurl reads for an https address, in its order.
const char* const proxyVariables[] = { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" };

/** The first of libcurl's variables that is set, with its value. */
std::optional<std::pair<juce::String, juce::String>> proxyVariable()
{
    for (const auto* name : proxyVariables)
        if (const auto* value = std::getenv (name); value != nullptr && *value != 0)
            return std::make_pair (juce::String (name), juce::String::fromUTF8 (value));
    return std::nullopt;
}

std::optional<DesktopProxy> currentDesktopProxy()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - desktopReadAt >= desktopRereadMs)
    {
        desktopProxy = DesktopProxy::read();
        desktopReadAt = now;
    }
    return desktopProxy;
}
} // namespace

juce::String ProxyChoice::wordFor (Mode mode)
{
    switch (mode)
    {
        case Mode::none:   return "none";
        case Mode::manual: return "manual";
        case Mode::system: break;
    }
    return "system";
}

ProxyChoice::Mode ProxyChoice::modeFor (const juce::String& word)
{
    if (word == "none")
        return Mode::none;
    if (word == "manual")
        return Mode::manual;
    return Mode::system;
}

bool ProxyChoice::isUsableAddress (const juce::String& address)
{
    if (address.isEmpty() || address.containsAnyOf (" \t\r\n"))
        return false;

    const auto scheme = address.contains ("://") ? address.upToFirstOccurrenceOf ("://", false, false).toLowerCase() : juce::String ("http");
    const juce::StringArray schemes { "http", "https", "socks4", "socks4a", "socks5", "socks5h" };
    if (! schemes.contains (scheme))
        return false;

    auto host = address.fromFirstOccurrenceOf ("://", false, false);
    if (! address.contains ("://"))
        host = address;
    host = host.upToFirstOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("@", false, false);
    if (host.startsWithChar ('['))
        return host.containsChar (']');

    const auto port = host.fromFirstOccurrenceOf (":", false, false);
    const auto name = host.upToFirstOccurrenceOf (":", false, false);
    return name.isNotEmpty() && (! host.containsChar (':') || (port.containsOnly ("0123456789") && port.getIntValue() > 0 && port.getIntValue() < 65536));
}

void setProxyChoice (const ProxyChoice& choice)
{
    const std::lock_guard<std::mutex> guard (choiceLock);
    current = choice;
    // A change of choice is the moment to look at the desktop again.
    desktopReadAt = -desktopRereadMs;
}

ProxyChoice getProxyChoice()
{
    const std::lock_guard<std::mutex> guard (choiceLock);
    return current;
}

CURLcode applyProxy (CURL* easy)
{
    const std::lock_guard<std::mutex> guard (choiceLock);

    switch (current.mode)
    {
        case ProxyChoice::Mode::none:
            // An empty proxy turns off libcurl's reading of the variables as well.
            return curl_easy_setopt (easy, CURLOPT_PROXY, "");

        case ProxyChoice::Mode::manual:
            if (auto code = curl_easy_setopt (easy, CURLOPT_PROXY, current.address.toRawUTF8()))
                return code;
            if (current.user.isEmpty())
                return CURLE_OK;
            if (auto code = curl_easy_setopt (easy, CURLOPT_PROXYUSERNAME, current.user.toRawUTF8()))
                return code;
            if (auto code = curl_easy_setopt (easy, CURLOPT_PROXYPASSWORD, current.password.toRawUTF8()))
                return code;
            // Company proxies ask for Digest or NTLM as often as for Basic: libcurl picks
            // what the proxy offers, and sends no password before it asked.
            return curl_easy_setopt (easy, CURLOPT_PROXYAUTH, (long) CURLAUTH_ANY);

        case ProxyChoice::Mode::system:
            break;
    }

    // libcurl honours the variables by itself, as long as no proxy is set here.
    if (proxyVariable().has_value())
        return CURLE_OK;

    const auto desktop = currentDesktopProxy();
    if (! desktop.has_value())
        return CURLE_OK;

    if (auto code = curl_easy_setopt (easy, CURLOPT_PROXY, desktop->address.toRawUTF8()))
        return code;

    // no_proxy, when set, still wins over the desktop's list, as libcurl lets it.
    if (desktop->noProxy.isEmpty() || std::getenv ("no_proxy") != nullptr || std::getenv ("NO_PROXY") != nullptr)
        return CURLE_OK;
    return curl_easy_setopt (easy, CURLOPT_NOPROXY, desktop->noProxy.toRawUTF8());
}

juce::String describeProxy()
{
    const auto choice = getProxyChoice();

    if (choice.mode == ProxyChoice::Mode::none)
        return "Proxy: none";

    if (choice.mode == ProxyChoice::Mode::manual)
        return "Proxy: manual " + withoutCredentials (choice.address) + (choice.user.isNotEmpty() ? " as " + choice.user : juce::String());

    if (const auto variable = proxyVariable())
        return "Proxy: from " + variable->first + " " + withoutCredentials (variable->second);

    const std::lock_guard<std::mutex> guard (choiceLock);
    if (const auto desktop = currentDesktopProxy())
        return "Proxy: the desktop's " + desktop->address + (desktop->noProxy.isNotEmpty() ? ", not for " + desktop->noProxy : juce::String());

    return "Proxy: direct";
}

juce::String withoutCredentials (const juce::String& url)
{
    const auto schemeEnd = url.indexOf ("://");
    const auto authorityStart = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    auto authorityEnd = url.indexOfChar (authorityStart, '/');
    if (authorityEnd < 0)
        authorityEnd = url.length();

    const auto at = url.substring (authorityStart, authorityEnd).lastIndexOfChar ('@');
    if (at < 0)
        return url;

    return url.substring (0, authorityStart) + url.substring (authorityStart + at + 1);
}
} // namespace Solvi
