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

/** Follows the nesting of objects and arrays in JSON text, outside strings, as it arrives
    in pieces. For JSON this is exactly its nesting; for text that is no JSON it may count
    more than a parser would reach, never less. */
class JsonNesting
{
public:
    /** Takes the next bytes; nothing after the outermost object or array has closed. */
    void feed (const char* bytes, std::size_t size) noexcept;

    /** Whether the object or array the text started with has closed. */
    bool hasClosed() const noexcept { return closed; }

    int deepest() const noexcept { return deepestLevel; }

private:
    int depth = 0, deepestLevel = 0;
    bool inString = false, escaped = false, closed = false;
};

/** Parses JSON that came from outside; a discarded value when it is not JSON or nests
    deeper than maximumJsonDepth. */
nlohmann::json parseServerJson (const std::string& text);

nlohmann::json parseServerJson (const juce::String& text);
} // namespace Solvi
