// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/CompactJsonCopy.h"

#include <cstdio>

namespace product
{
CompactJsonCopy::CompactJsonCopy (std::string& output, std::string memberLeftOut)
    : out (output), leftOut (std::move (memberLeftOut))
{
}

bool CompactJsonCopy::null() { value ("null"); return true; }
bool CompactJsonCopy::boolean (bool v) { value (v ? "true" : "false"); return true; }
bool CompactJsonCopy::number_integer (number_integer_t v) { value (std::to_string (v)); return true; }
bool CompactJsonCopy::number_unsigned (number_unsigned_t v) { value (std::to_string (v)); return true; }

// A fraction is copied as the server wrote it; reading and writing it again could change
// its last digit.
bool CompactJsonCopy::number_float (number_float_t, const string_t& asWritten) { value (asWritten); return true; }

bool CompactJsonCopy::string (string_t& v)
{
    if (value ({}))
        quoted (v);
    return true;
}

bool CompactJsonCopy::start_object (std::size_t) { open ('{'); return true; }
bool CompactJsonCopy::start_array (std::size_t) { open ('['); return true; }
bool CompactJsonCopy::end_object() { close ('}'); return true; }
bool CompactJsonCopy::end_array() { close (']'); return true; }

bool CompactJsonCopy::key (string_t& name)
{
    if (skipping)
        return true;

    if (depth == 1 && name == leftOut)
    {
        // Its value follows: a scalar ends the skip at once, an object or array at its close.
        skipping = true;
        skippedDepth = depth;
        return true;
    }

    if (! first)
        out += ',';
    first = false;
    quoted (name);
    out += ':';
    afterKey = true;
    return true;
}

bool CompactJsonCopy::value (const std::string& token)
{
    if (skipping)
    {
        if (depth == skippedDepth)
            skipping = false;
        return false;
    }

    if (! afterKey)
    {
        if (! first)
            out += ',';
        first = false;
    }
    afterKey = false;
    out += token;
    return true;
}

void CompactJsonCopy::open (char bracket)
{
    if (! skipping)
    {
        value (std::string (1, bracket));
        first = true;
    }
    ++depth;
}

void CompactJsonCopy::close (char bracket)
{
    --depth;
    if (skipping)
    {
        if (depth == skippedDepth)
            skipping = false;
        return;
    }
    out += bracket;
    first = false;
}

void CompactJsonCopy::quoted (const std::string& text)
{
    // The escapes dump() writes: the two that must be escaped, short forms where JSON has
    // them, \u00XX for the other control characters; UTF-8 goes through as it is (the
    // parser has checked it).
    out += '"';
    for (const auto c : text)
    {
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if ((unsigned char) c < 0x20)
                {
                    char escaped[8];
                    std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
                    out += escaped;
                }
                else
                {
                    out += c;
                }
        }
    }
    out += '"';
}
} // namespace product
