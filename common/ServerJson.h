// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <string>

namespace Solvi
{
/** The deepest nesting of objects and arrays accepted from a server: far beyond any
    document it sends, and far below what would exhaust a thread's stack when the
    document is copied or written out (both recurse once per level). */
inline constexpr int maximumJsonDepth = 64;

/** Parses JSON that came from outside; a discarded value when it is not JSON or nests
    deeper than maximumJsonDepth. */
nlohmann::json parseServerJson (const std::string& text);

nlohmann::json parseServerJson (const juce::String& text);
} // namespace Solvi
