// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace Solvi
{
/** Decodes standard Base64 (RFC 4648: A–Z, a–z, 0–9, "+", "/", "=" padding). Spaces, tabs
    and line breaks are skipped wherever they stand, as MIME encoders wrap the text at 76
    columns (RFC 2045). Anything else, padding in the wrong place or a length that is not a
    whole number of groups refuses the whole text: a picture cut short by a stray character
    is worse than none. */
std::optional<juce::MemoryBlock> decodeBase64 (std::string_view text);
} // namespace Solvi
