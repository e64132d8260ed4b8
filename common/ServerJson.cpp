// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ServerJson.h"

#include <algorithm>

namespace Solvi
{
void JsonNesting::feed (const char* bytes, std::size_t size) noexcept
{
    for (std::size_t i = 0; i < size && ! closed; ++i)
    {
        const auto c = bytes[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            deepestLevel = std::max (deepestLevel, ++depth);
        else if ((c == '}' || c == ']') && --depth == 0)
            closed = true;
    }
}

namespace
{
    nlohmann::json parse (const char* text, const char* end)
    {
        // One pass over the bytes: a second parse just to look at the depth cost a third
        // of the time a large catalog takes to read.
        JsonNesting nesting;
        nesting.feed (text, (std::size_t) (end - text));
        if (nesting.deepest() > maximumJsonDepth)
            return nlohmann::json (nlohmann::json::value_t::discarded);

        return nlohmann::json::parse (text, end, nullptr, false);
    }
} // namespace

nlohmann::json parseServerJson (const std::string& text)
{
    return parse (text.data(), text.data() + text.size());
}

nlohmann::json parseServerJson (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return parse (utf8, utf8 + text.getNumBytesAsUTF8());
}
} // namespace Solvi
