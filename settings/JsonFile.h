// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace Solvi
{
/** A JSON document bound to one file: loaded whole, read and written by JSON-pointer
    keys ("/ui/selectedFamily"), written back only when save() is called.

    Reads never fail: a missing key, a key that is not a pointer or a value of another
    type gives the caller's default. Not thread-safe; one thread uses an instance.
*/
class JsonFile
{
public:
    JsonFile() = default;

    /** Binds to `file` and loads it at once. */
    explicit JsonFile (const juce::File& file);

    virtual ~JsonFile() = default;

    //==============================================================================
    /** Binds to `file` and reloads. */
    virtual void setFile (const juce::File& file);

    /** Replaces the document with the file's content; comments are skipped. A file that
        is missing or does not parse leaves an empty object. */
    virtual void reload();

    /** Writes the document over the bound file in place (4-space indentation, UTF-8
        without byte-order mark, truncated to the new length), creating the file and its
        folders when missing. False when no file is bound, the text cannot be produced
        (the file is then left untouched) or the write fails. */
    virtual bool save();

    /** Sets the document to null; nothing is saved. */
    virtual void clear();

    //==============================================================================
    bool get (const juce::String& key, bool defaultValue) const;
    int get (const juce::String& key, int defaultValue) const;
    juce::int64 get (const juce::String& key, juce::int64 defaultValue) const;
    juce::String get (const juce::String& key, const juce::String& defaultValue) const;
    juce::String get (const juce::String& key, const char* defaultValue) const;

    /** Writes `value` at `key`, creating missing objects on the way and replacing
        whatever was in the way. An invalid key changes nothing. Does not save. */
    void set (const juce::String& key, bool value);
    void set (const juce::String& key, int value);
    void set (const juce::String& key, juce::int64 value);
    void set (const juce::String& key, const juce::String& value);
    void set (const juce::String& key, const char* value);

    //==============================================================================
    const juce::File& getFile() const noexcept { return file; }
    const nlohmann::json& getDocument() const noexcept { return document; }

private:
    const nlohmann::json* find (const juce::String& key) const;
    void put (const juce::String& key, nlohmann::json value);

    juce::File file;
    nlohmann::json document = nlohmann::json::object();
};
} // namespace Solvi
