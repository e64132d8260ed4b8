// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ServerJson.h"

namespace Solvi
{
namespace
{
    /** Walks the document without building it and stops at the first level too deep. */
    class DepthCheck final : public nlohmann::json_sax<nlohmann::json>
    {
    public:
        bool null() override { return true; }
        bool boolean (bool) override { return true; }
        bool number_integer (number_integer_t) override { return true; }
        bool number_unsigned (number_unsigned_t) override { return true; }
        bool number_float (number_float_t, const string_t&) override { return true; }
        bool string (string_t&) override { return true; }
        bool binary (binary_t&) override { return true; }
        bool start_object (std::size_t) override { return ++depth <= maximumJsonDepth; }
        bool key (string_t&) override { return true; }
        bool end_object() override { --depth; return true; }
        bool start_array (std::size_t) override { return ++depth <= maximumJsonDepth; }
        bool end_array() override { --depth; return true; }
        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    private:
        int depth = 0;
    };
} // namespace

nlohmann::json parseServerJson (const std::string& text)
{
    DepthCheck check;
    if (! nlohmann::json::sax_parse (text, &check))
        return nlohmann::json (nlohmann::json::value_t::discarded);

    return nlohmann::json::parse (text, nullptr, false);
}

nlohmann::json parseServerJson (const juce::String& text)
{
    return parseServerJson (text.toStdString());
}
} // namespace Solvi
