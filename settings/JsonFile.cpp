// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/JsonFile.h"

#include <cmath>
#include <limits>
#include <optional>

namespace Solvi
{
namespace
{
    /** Splits an RFC 6901 pointer into unescaped member names; nothing for an invalid one.
        The whole-document pointer "" is refused too: settings live in members. */
    std::optional<std::vector<std::string>> parsePointer (const juce::String& key)
    {
        const auto text = key.toStdString();

        if (text.empty() || text[0] != '/')
            return std::nullopt;

        std::vector<std::string> tokens;
        std::string token;

        // Runs one step past the last character so that the final name is stored by the same
        // branch as the others. "/ui/selectedFamily" gives two names, and "/" gives one empty
        // name.
        for (size_t i = 1; i <= text.size(); ++i)
        {
            if (i == text.size() || text[i] == '/')
            {
                tokens.push_back (token);
                token.clear();
            }
            else if (text[i] == '~')
            {
                // A tilde must be followed by 0 or 1; a lone one makes the whole key invalid.
                if (i + 1 >= text.size() || (text[i + 1] != '0' && text[i + 1] != '1'))
                    return std::nullopt;

                // Both characters are consumed in one step, so "~01" becomes "~1" and is not
                // unescaped a second time into a slash.
                token += text[i + 1] == '0' ? '~' : '/';
                ++i;
            }
            else
            {
                token += text[i];
            }
        }

        return tokens;
    }

    // Reads a JSON number as Int, or gives nothing for other types. Fractions are cut towards zero
    // (2.9 gives 2, -2.9 gives -2), and a floating-point 1e12 read as int is held at 2147483647.
    template <typename Int>
    std::optional<Int> toInteger (const nlohmann::json& value)
    {
        if (value.is_number_integer())
            return static_cast<Int> (value.get<std::int64_t>());

        if (value.is_number_unsigned())
            return static_cast<Int> (value.get<std::uint64_t>());

        if (value.is_number_float())
        {
            // The largest integer's nearest double lies one past it, so a value that far
            // or beyond (or no number at all) is held at the end of the range before the cast.
            const auto number = value.get<double>();
            if (std::isnan (number))
                return std::nullopt;
            if (number >= (double) std::numeric_limits<Int>::max())
                return std::numeric_limits<Int>::max();
            if (number <= (double) std::numeric_limits<Int>::min())
                return std::numeric_limits<Int>::min();
            return static_cast<Int> (number);
        }

        return std::nullopt;
    }
} // namespace

JsonFile::JsonFile (const juce::File& f)
{
    // A virtual call inside a constructor reaches this class's own setFile and reload, not the
    // overrides of a derived class.
    setFile (f);
}

void JsonFile::setFile (const juce::File& f)
{
    file = f;
    // Changes to the previous document that were not saved are lost here.
    reload();
}

void JsonFile::reload()
{
    document = nlohmann::json::object();

    if (! file.existsAsFile())
        return;

    const auto text = file.loadFileAsString().toStdString();
    // The arguments ask for no callback, no exceptions and skipped comments. Since comments never
    // enter the document, the next save() drops them from the file.
    auto parsed = nlohmann::json::parse (text, nullptr, false, true);

    // A valid text whose root is not an object is kept too; find() then matches no key, and the
    // first put() replaces the root with an object.
    if (! parsed.is_discarded())
        document = std::move (parsed);
}

bool JsonFile::save()
{
    if (file == juce::File())
        return false;

    std::string text;

    try
    {
        // The text is complete before the file is touched. Strict handling throws on a string that
        // is not valid UTF-8.
        text = document.dump (4, ' ', false, nlohmann::json::error_handler_t::strict);
    }
    catch (const nlohmann::json::exception&)
    {
        return false;
    }

    if (! file.existsAsFile() && ! file.create().wasOk())
        return false;

    // In place rather than replaced: plug-ins may hold the shared family files open.
    juce::FileOutputStream out (file);

    // JUCE opens an existing file for appending, so without the move to 0 the new text would land
    // behind the old.
    if (! out.openedOk() || ! out.setPosition (0))
        return false;

    if (! out.write (text.data(), text.size()))
        return false;

    out.flush();
    // Truncation cuts at the current position: after 60 bytes are written over a 100-byte file,
    // the old last 40 go. The status is read after the flush, when buffered bytes have reached the
    // file.
    return out.getStatus().wasOk() && out.truncate().wasOk();
}

void JsonFile::clear()
{
    // Reads give their defaults from now on, and the next put() with a valid key turns the null
    // back into an object.
    document = nullptr;
}

//==============================================================================
const nlohmann::json* JsonFile::find (const juce::String& key) const
{
    const auto tokens = parsePointer (key);

    if (! tokens)
        return nullptr;

    // The result points into the document, so it must not be kept across a put() or reload(). The
    // walk passes through objects alone; an array is not indexed by a name such as "0".
    const nlohmann::json* node = &document;

    for (const auto& name : *tokens)
    {
        if (! node->is_object())
            return nullptr;

        const auto it = node->find (name);

        if (it == node->end())
            return nullptr;

        node = &*it;
    }

    return node;
}

void JsonFile::put (const juce::String& key, nlohmann::json value)
{
    const auto tokens = parsePointer (key);

    if (! tokens)
        return;

    nlohmann::json* node = &document;

    for (const auto& name : *tokens)
    {
        // With "/a" holding 5, a put at "/a/b" first turns "/a" into an empty object, because
        // indexing a number by name would throw.
        if (! node->is_object())
            *node = nlohmann::json::object();

        // Indexing inserts null for a missing name; the next pass makes that null an object, or
        // the final assignment fills it.
        node = &(*node)[name];
    }

    *node = std::move (value);
}

bool JsonFile::get (const juce::String& key, bool defaultValue) const
{
    const auto* value = find (key);
    // The type test comes first because get<bool>() throws on another type. A stored 1 or "true"
    // is not converted.
    return value != nullptr && value->is_boolean() ? value->get<bool>() : defaultValue;
}

int JsonFile::get (const juce::String& key, int defaultValue) const
{
    const auto* value = find (key);
    // The default covers both a missing key and a value that is not a number.
    return value != nullptr ? toInteger<int> (*value).value_or (defaultValue) : defaultValue;
}

juce::int64 JsonFile::get (const juce::String& key, juce::int64 defaultValue) const
{
    const auto* value = find (key);
    return value != nullptr ? toInteger<juce::int64> (*value).value_or (defaultValue) : defaultValue;
}

juce::String JsonFile::get (const juce::String& key, const juce::String& defaultValue) const
{
    const auto* value = find (key);

    if (value == nullptr || ! value->is_string())
        return defaultValue;

    return juce::String::fromUTF8 (value->get_ref<const std::string&>().c_str());
}

// Without this overload a string literal would choose the bool one, since pointer to bool is a
// built-in conversion and outranks the one to juce::String.
juce::String JsonFile::get (const juce::String& key, const char* defaultValue) const
{
    return get (key, juce::String (defaultValue));
}

void JsonFile::set (const juce::String& key, bool value)                 { put (key, value); }
void JsonFile::set (const juce::String& key, int value)                  { put (key, value); }
void JsonFile::set (const juce::String& key, juce::int64 value)          { put (key, (std::int64_t) value); }
void JsonFile::set (const juce::String& key, const juce::String& value)  { put (key, value.toStdString()); }
// Keeps a string literal from being stored as true, for the same reason as in get().
void JsonFile::set (const juce::String& key, const char* value)          { set (key, juce::String (value)); }
} // namespace Solvi
