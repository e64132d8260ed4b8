// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProductListing.h"

#include "common/ByteFormat.h"

namespace cli
{
namespace
{
// Turns product records into a text table or a JSON array without changing them. Integer states
// become words through arrays indexed by the state's value, so the order of the words has to match
// the numeric order of the states in ProductManager. The table is built in two passes, cells first
// and padding second, because no row can be laid out before the widest cell of each column is
// known.
const char* const installTexts[] = {"unknown",   "not available", "not installed",
                                    "installed", "outdated",      "incompatible"};
const char* const installKeys[] = {"unknown",   "notAvailable", "notInstalled",
                                   "installed", "outdated",     "incompatible"};
const char* const jobTexts[] = {"idle", "queued", "downloading", "verifying", "deleting"};

// The array's length is deduced, so an added word extends the range by itself. An index outside it
// comes back as its number: among the five job words 2 gives "downloading", while 7 gives "7".
template <size_t size> juce::String pick (const char* const (&words)[size], int index)
{
    return index >= 0 && index < (int)size ? juce::String (words[index]) : juce::String (index);
}
} // namespace

juce::String installStateText (int state)
{
    return pick (installTexts, state);
}
juce::String installStateKey (int state)
{
    return pick (installKeys, state);
}
juce::String jobStateText (int state)
{
    return pick (jobTexts, state);
}
juce::String jobStateKey (int state)
{
    // The job words are single words and serve as JSON keys too, so rewording one for the table
    // also changes what scripts read.
    return pick (jobTexts, state);
}

juce::String stateColumnText (const product::Instance& product)
{
    return product.jobState != ProductManager::idle ? jobStateText (product.jobState)
                                                    : installStateText (product.installState);
}

juce::String productTable (const std::vector<const product::Instance*>& products)
{
    const juce::StringArray headings{"ID", "FAMILY", "NAME", "VERSION", "STATE", "SIZE"};
    std::vector<juce::StringArray> rows;

    // No-break spaces in a name become plain ones, so a search typed with ordinary spaces finds
    // it. A size of 1500000 reads "1.5 MB"; zero or less reads "-".
    for (const auto* p : products)
        rows.push_back (
            {juce::String (p->id), p->family,
             p->name.replaceCharacter ((juce::juce_wchar)0x00a0, ' '), p->version,
             stateColumnText (*p),
             p->totalSize > 0 ? Solvi::formatBytes (p->totalSize, 1000, 1, true) : "-"});

    // Starting from the headings gives one width per column even without rows. A row must not have
    // more cells than there are headings, as its cells index this vector.
    std::vector<int> widths;
    for (const auto& heading : headings)
        widths.push_back (heading.length());
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[(size_t)c] = juce::jmax (widths[(size_t)c], row[c].length());

    const auto line = [&widths] (const juce::StringArray& cells)
    {
        juce::String text;
        for (int c = 0; c < cells.size(); ++c)
        {
            const bool last = c == cells.size() - 1;
            text << (last ? cells[c]
                          : cells[c] + juce::String::repeatedString (
                                           " ", widths[(size_t)c] - cells[c].length() + 2));
        }
        return text.trimEnd() + "\n";
    };

    juce::String table = line (headings);
    for (const auto& row : rows)
        table << line (row);
    return table;
}

nlohmann::json productJson (const std::vector<const product::Instance*>& products, const std::map<int, juce::String>& signers)
{
    auto array = nlohmann::json::array();

    for (const auto* p : products)
    {
        const auto signer = signers.find (p->id);
        // A missing signer is written as null instead of being left out, so each object has the
        // same keys.
        array.push_back ({{"id", p->id},
                          {"family", p->family.toStdString()},
                          {"category", p->category.toStdString()},
                          {"name", p->name.toStdString()},
                          {"version", p->version.toStdString()},
                          {"installState", installStateKey (p->installState).toStdString()},
                          {"jobState", jobStateKey (p->jobState).toStdString()},
                          {"inDevelopment", p->inDevelopment},
                          {"free", p->free},
                          {"totalSize", p->totalSize},
                          {"fileListSignedBy", signer != signers.end() ? nlohmann::json (signer->second.toStdString()) : nlohmann::json()}});
    }

    return array;
}
} // namespace cli
