// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace Depot
{
std::string toHex (const std::string& bytes);

/** Bytes of a hex text; stops at the first pair that is not hex. */
std::string fromHex (const std::string& hex);

std::string base64Encode (const std::string& bytes);

/** Percent-encodes a URL path, keeping "/" and the unreserved characters. */
std::string encodeUrlPath (const std::string& path);

/** Decodes %XX escapes; nothing when an escape is malformed or decodes to a NUL byte. */
std::optional<std::string> decodeUrlPath (const std::string& path);

/** "2024-05-01T12:00:00Z" */
std::string isoUtcTime (std::time_t time);

/** "Wed, 01 May 2024 12:00:00 GMT", the form of a cookie's Expires. */
std::string httpDate (std::time_t time);

/** A decimal number made only of digits that fits 32 bits; nothing otherwise. */
std::optional<std::uint32_t> parseId (const std::string& text);

/** Dotted version compared numerically ("3.0.10" > "3.0.9"). */
int compareVersions (const std::string& a, const std::string& b);
} // namespace Depot
