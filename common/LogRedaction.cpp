// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LogRedaction.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Solvi
{
namespace
{
    // Takes secrets out of text before it is logged. withoutSecrets() sends one std::string
    // through shortenAddresses(), hideHeaderValues() and hideFieldValues(), which edit it in
    // place, while addressForLog() gives its whole input to shortened(), which the address pass
    // uses too. Addresses lose their secret parts without a trace; header and field values give
    // way to this marker, which holds no "=" and so starts no new match.
    constexpr const char* hidden = "(hidden)";

    bool isSchemeCharacter (char c)
    {
        // The cast matters: std::isalnum is undefined for negative values, which UTF-8 bytes above
        // 127 become where char is signed.
        return std::isalnum ((unsigned char) c) || c == '+' || c == '-' || c == '.';
    }

    /** Where an address that starts at `from` ends: at white space, a quote or an angle bracket. */
    size_t addressEnd (const std::string& text, size_t from)
    {
        auto end = from;
        while (end < text.size() && ! std::isspace ((unsigned char) text[end]) && text[end] != '"' && text[end] != '\''
               && text[end] != '<' && text[end] != '>')
            ++end;
        return end;
    }

    /** The address without what follows its path, and without credentials before its host. */
    std::string shortened (const std::string& address)
    {
        const auto schemeEnd = address.find ("://");
        const auto hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
        auto result = address;

        const auto authorityEnd = std::min (result.find_first_of ("/?#", hostStart), result.size());
        // The last "@" before the path counts, so a password that itself holds an "@" goes whole.
        if (const auto at = result.rfind ('@', authorityEnd == 0 ? 0 : authorityEnd - 1); at != std::string::npos && at >= hostStart && at < authorityEnd)
            result.erase (hostStart, at + 1 - hostStart);

        if (const auto query = result.find_first_of ("?#", hostStart); query != std::string::npos)
            result.erase (query);
        return result;
    }

    std::string lowered (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    void shortenAddresses (std::string& text)
    {
        for (auto separator = text.find ("://"); separator != std::string::npos; separator = text.find ("://", separator + 3))
        {
            auto start = separator;
            while (start > 0 && isSchemeCharacter (text[start - 1]))
                --start;
            if (start == separator)
                continue;

            const auto end = addressEnd (text, separator);
            const auto replacement = shortened (text.substr (start, end - start));
            text.replace (start, end - start, replacement);
            // The next search starts at separator + 3, just after the replacement. shortened()
            // keeps the scheme and "://", so the subtraction cannot wrap.
            separator = start + replacement.size() - 3;
        }
    }

    /** "Cookie: …", "Set-Cookie: …", "Authorization: …": the rest of the line goes. */
    void hideHeaderValues (std::string& text)
    {
        for (const auto* name : { "cookie:", "authorization:" })
        {
            // Lowering byte by byte keeps the length, so positions found in the copy also hold in
            // text. It is made anew for each name because the round before may have changed text.
            const auto lower = lowered (text);
            const auto length = std::char_traits<char>::length (name);
            std::string result;
            size_t copied = 0;
            for (auto at = lower.find (name); at != std::string::npos; at = lower.find (name, at + length))
            {
                const auto valueStart = at + length;
                const auto valueEnd = std::min (text.find_first_of ("\r\n", valueStart), text.size());
                result.append (text, copied, valueStart - copied).append (" ").append (hidden);
                copied = valueEnd;
                // The next search then starts at valueEnd. A name found inside a value already
                // hidden would put valueStart before copied, and their difference would wrap.
                at = std::max (at, valueEnd - std::min (valueEnd, length));
            }
            if (copied > 0)
                text = result.append (text, copied, std::string::npos);
        }
    }

    bool isSecretName (const std::string& name)
    {
        const auto lower = lowered (name);
        // A part of the name is enough: "sig" catches "signature" but also "design", which hides
        // too much rather than too little.
        for (const auto* word : { "pass", "token", "secret", "session", "auth", "sig", "credential" })
            if (lower.find (word) != std::string::npos)
                return true;
        return false;
    }

    bool isNameCharacter (char c)
    {
        return std::isalnum ((unsigned char) c) || c == '_' || c == '-' || c == '.';
    }

    /** "password=…", "depot_session=…", "&token=…": the value, up to the next separator, goes. */
    void hideFieldValues (std::string& text)
    {
        for (auto equals = text.find ('='); equals != std::string::npos; equals = text.find ('=', equals + 1))
        {
            auto nameStart = equals;
            while (nameStart > 0 && isNameCharacter (text[nameStart - 1]))
                --nameStart;
            if (nameStart == equals || ! isSecretName (text.substr (nameStart, equals - nameStart)))
                continue;

            auto valueEnd = equals + 1;
            // "=" does not end a value, so base64 padding goes as well: "sig=ab==; x=1" becomes
            // "sig=(hidden); x=1".
            while (valueEnd < text.size() && ! std::isspace ((unsigned char) text[valueEnd])
                   && std::string ("&;,\"'").find (text[valueEnd]) == std::string::npos)
                ++valueEnd;
            if (valueEnd > equals + 1)
                text.replace (equals + 1, valueEnd - equals - 1, hidden);
        }
    }
} // namespace

juce::String addressForLog (const juce::String& address)
{
    return juce::String::fromUTF8 (shortened (address.toStdString()).c_str());
}

juce::String withoutSecrets (const juce::String& text)
{
    // Most lines hold none of what is looked for: they pass untouched and uncopied.
    if (! text.contains ("://") && ! text.containsChar ('=') && ! text.containsIgnoreCase ("cookie:")
        && ! text.containsIgnoreCase ("authorization:"))
        return text;

    auto result = text.toStdString();
    shortenAddresses (result);
    hideHeaderValues (result);
    hideFieldValues (result);
    return juce::String::fromUTF8 (result.c_str(), (int) result.size());
}
} // namespace Solvi
