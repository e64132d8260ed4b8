// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace product
{
/** Follows a parser's events and writes them again as compact JSON (no spaces, as dump()
    writes), leaving out one member of the outermost object; so a document can be copied
    without one part while it is read, without a parsed document in between. It never
    refuses: whether the text was valid is for the parse it follows to say. */
class CompactJsonCopy final : public nlohmann::json_sax<nlohmann::json>
{
public:
    CompactJsonCopy (std::string& output, std::string memberLeftOut);

    bool null() override;
    bool boolean (bool value) override;
    bool number_integer (number_integer_t value) override;
    bool number_unsigned (number_unsigned_t value) override;
    bool number_float (number_float_t value, const string_t& asWritten) override;
    bool string (string_t& value) override;
    bool binary (binary_t&) override { return true; }
    bool start_object (std::size_t) override;
    bool start_array (std::size_t) override;
    bool end_object() override;
    bool end_array() override;
    bool key (string_t& name) override;
    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    /** Writes `token` where a value goes, after the comma a value in an array needs; false
        when the value is left out. */
    bool value (const std::string& token);
    void open (char bracket);
    void close (char bracket);
    void quoted (const std::string& text);

    std::string& out;
    const std::string leftOut;
    int depth = 0;
    int skippedDepth = 0;   // while skipping: the depth of the member left out
    bool skipping = false;
    bool first = true;      // nothing written yet in the current object or array
    bool afterKey = false;
};
} // namespace product
