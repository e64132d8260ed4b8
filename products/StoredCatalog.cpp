// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/StoredCatalog.h"

#include "common/OwnerOnlyFile.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

namespace StoredCatalog
{
// Keeps one catalog document on disk behind a one-line JSON header that names its account. store
// writes both in a single call, and load gives the document back only once the header has parsed
// and names the account asked for.
juce::File file()
{
    return Solvi::Paths::appDataFolder().getChildFile ("lastCatalog.json");
}

bool store (const juce::String& account, const juce::String& document)
{
    if (account.isEmpty())
        return false;

    // The name is written as a JSON string, so that no name can end the first line early.
    const auto header = nlohmann::json ({ { "account", account.toStdString() } }).dump();
    juce::MemoryOutputStream text;
    text.write (header.data(), header.size());
    text << "\n" << document;

    file().getParentDirectory().createDirectory();
    return Solvi::writeOwnerOnlyFile (file(), text.getData(), text.getDataSize());
}

std::optional<juce::String> load (const juce::String& account)
{
    if (account.isEmpty())
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file().loadFileAsData (bytes))
        return std::nullopt;

    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    // dump() without an indent writes a single line and escapes line breaks in the name, so the
    // first newline ends the header, however many the document has.
    const auto* newline = std::find (begin, end, '\n');
    if (newline == end)
        return std::nullopt;

    // With exceptions off, a broken header parses to a discarded value, which is_object() turns
    // down.
    const auto header = nlohmann::json::parse (begin, newline, nullptr, false);
    if (! header.is_object() || ! header.contains ("account") || ! header["account"].is_string()
        || juce::String::fromUTF8 (header["account"].get<std::string>().c_str()) != account)
        return std::nullopt;

    return juce::String::fromUTF8 (newline + 1, (int) (end - newline - 1));
}

void forget()
{
    file().deleteFile();
}
} // namespace StoredCatalog
