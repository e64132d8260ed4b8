// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ServerJson.h"

namespace Solvi
{
namespace
{
    /** True when no object or array in the text opens deeper than maximumJsonDepth. A
        bracket counts only outside strings, so for JSON this is exactly its nesting; for
        text that is no JSON it may count more than the parser would reach, never less.
        One pass over the bytes: a second parse just to look at the depth cost a third of
        the time a large catalog takes to read. */
    bool nestsWithinLimit (const char* text, const char* end)
    {
        int depth = 0;
        bool inString = false;

        for (auto* c = text; c < end; ++c)
        {
            if (inString)
            {
                if (*c == '\\')
                    ++c;
                else if (*c == '"')
                    inString = false;
            }
            else if (*c == '"')
                inString = true;
            else if (*c == '{' || *c == '[')
            {
                if (++depth > maximumJsonDepth)
                    return false;
            }
            else if (*c == '}' || *c == ']')
                --depth;
        }
        return true;
    }

    nlohmann::json parse (const char* text, const char* end)
    {
        if (! nestsWithinLimit (text, end))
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
