// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <curl/curl.h>

namespace Solvi
{
/** Which proxy every transfer of the process goes through. HTTPS always goes through a
    tunnel (CONNECT), so the peer is verified end to end whatever the proxy is.

    - system: the variables https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY (and no_proxy)
      as libcurl reads them; when none of the first four is set, the desktop's manual proxy
      (DesktopProxy); else a direct connection.
    - none: direct, whatever the variables say.
    - manual: `address` ("host:port", "http://host:port", "socks5h://host:port", ...), with
      `user` and `password` when a user is given; no_proxy still holds.
*/
struct ProxyChoice
{
    enum class Mode
    {
        system,
        none,
        manual
    };

    Mode mode = Mode::system;
    juce::String address, user, password;

    bool operator== (const ProxyChoice& other) const
    {
        return mode == other.mode && address == other.address && user == other.user && password == other.password;
    }

    /** "system", "none", "manual": the words the settings store and `depot` use. */
    static juce::String wordFor (Mode);
    static Mode modeFor (const juce::String& word);

    /** Whether `address` can name a proxy: a host, an optional port, and no scheme other
        than http, https, socks4, socks4a, socks5 or socks5h. */
    static bool isUsableAddress (const juce::String& address);
};

/** Sets what the transfers started after this call use; safe from any thread. */
void setProxyChoice (const ProxyChoice& choice);
ProxyChoice getProxyChoice();

/** Gives `easy` the proxy the current choice resolves to. */
CURLcode applyProxy (CURL* easy);

/** The proxy transfers use now, for the log: never a password, nor the credentials of an
    address ("Proxy: manual http://127.0.0.1:3128 as alice", "Proxy: from https_proxy
    http://proxy:8080", "Proxy: none", "Proxy: direct"). */
juce::String describeProxy();

/** `url` without the "user:password@" of its authority. */
juce::String withoutCredentials (const juce::String& url);
} // namespace Solvi
