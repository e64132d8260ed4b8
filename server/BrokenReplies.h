// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Reply.h"

#include <optional>
#include <string>

namespace Depot
{
/** Replies a hostile or broken server could send, made on request by the fault rules of
    test mode, so that a client's tests can show it survives them. */

/** The "avatar_png" member of a sign-in reply for the user's real picture `png`, written as
    `form` says: "wrapped" (correct Base64 broken into lines of 76, as MIME encoders write
    it), "cut" (the text ends in the middle of a group), "huge" (a PNG that declares
    60000 × 60000 pixels) or "not-image" (correct Base64 of bytes that are no picture).
    Nothing for an unknown form. */
std::optional<std::string> brokenAvatar (const std::string& form, const std::string& png);

/** A picture in place of an image reply: "huge-png" (a PNG header that declares
    60000 × 60000 pixels, whatever the address's extension) or "deep-svg" (an SVG of
    100,000 nested groups). Nothing for an unknown kind. */
std::optional<std::string> brokenImage (const std::string& kind);

/** The gzip encoding of `size` zero bytes (rounded up to whole MiB): about a thousandth
    of their size, made in advance so that it goes out as fast as the connection takes
    it, as a compression bomb would. */
BodySource gzipOfZeros (std::uint64_t size);

/** The names the two accept, for the rule's validation. */
bool isBrokenAvatarForm (const std::string& form);
bool isBrokenImageKind (const std::string& kind);
} // namespace Depot
