// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextHelpers.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace Depot
{
// Turns bytes into text forms and back, formats UTC times, and reads ids and version numbers. The
// functions keep no state between calls. The two decoders share hexValue but treat bad input
// differently: fromHex returns the bytes decoded so far, while decodeUrlPath returns nothing, so a
// caller of fromHex has to compare lengths to notice a cut.
std::string toHex (const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve (bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

namespace
{
    // Gives 0 to 15, or -1 for a character that is not a hex digit; callers test the sign before
    // they combine two digits.
    int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
} // namespace

std::string fromHex (const std::string& hex)
{
    std::string out;
    // An odd last digit has no partner and is dropped: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        const auto high = hexValue (hex[i]), low = hexValue (hex[i + 1]);
        if (high < 0 || low < 0)
            break;
        out += static_cast<char> (high * 16 + low);
    }
    return out;
}

std::string base64Encode (const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve ((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        // Without the casts to unsigned char, a byte from 0x80 up could be sign-extended and spoil
        // the bits of its neighbours.
        const auto n = (std::uint32_t ((unsigned char) bytes[i]) << 16)
                       | (std::uint32_t ((unsigned char) bytes[i + 1]) << 8) | (unsigned char) bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One or two bytes remain. The single byte 0x4d becomes 0x4d0000, whose top six-bit groups are
    // 19 and 16, giving "TQ==".
    if (i < bytes.size())
    {
        auto n = std::uint32_t ((unsigned char) bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t ((unsigned char) bytes[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string encodeUrlPath (const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned because isalnum must not get a negative value and the shift below indexes
    // a table. The two UTF-8 bytes of "é" become "%C3%A9".
    for (unsigned char c : path)
    {
        if (std::isalnum (c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char> (c);
        else
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> decodeUrlPath (const std::string& path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] != '%')
        {
            out += path[i];
            continue;
        }
        // Two characters must follow the percent sign, so "%4" at the end is refused before
        // anything past it is read.
        if (i + 2 >= path.size() || hexValue (path[i + 1]) < 0 || hexValue (path[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char> (hexValue (path[i + 1]) * 16 + hexValue (path[i + 2]));
        i += 2;
    }
    // Checked on the decoded text, so "%00" is caught as well as a raw NUL.
    if (out.find ('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

std::string isoUtcTime (std::time_t time)
{
    std::tm parts {};
    gmtime_r (&time, &parts);
    char text[32];
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string httpDate (std::time_t time)
{
    static const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::tm parts {};
    gmtime_r (&time, &parts);
    char text[64];
    // The names come from the tables because strftime's would follow the process locale.
    std::snprintf (text, sizeof (text), "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday],
                   parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                   parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<std::uint32_t> parseId (const std::string& text)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Leading zeros count
    // towards the length.
    if (text.empty() || text.size() > 10)
        return std::nullopt;

    std::uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t (c - '0');
    }
    if (value > 0xffffffffull)
        return std::nullopt;
    return static_cast<std::uint32_t> (value);
}

int compareVersions (const std::string& a, const std::string& b)
{
    auto numbers = [] (const std::string& text)
    {
        std::vector<long> parts;
        std::stringstream stream (text);
        std::string part;
        // atol reads leading digits and gives 0 where there are none, so "10-beta" counts as 10
        // and an empty part as 0.
        while (std::getline (stream, part, '.'))
            parts.push_back (std::atol (part.c_str()));
        return parts;
    };

    auto left = numbers (a), right = numbers (b);
    // The shorter list is padded with zeros, which makes "3.1" equal to "3.1.0". The second resize
    // relies on the first having set the common length.
    left.resize (std::max (left.size(), right.size()));
    right.resize (left.size());
    return left < right ? -1 : (left > right ? 1 : 0);
}
} // namespace Depot
