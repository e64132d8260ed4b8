// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <set>

namespace cli
{
/** A command line taken apart: the command, its operands and its options. */
struct Arguments
{
    juce::String command;                        // "login", "list", "install", ...
    juce::StringArray operands;                  // what follows the command, options removed
    std::map<juce::String, juce::String> values; // options with a value: "--family" → "Zorvan"
    std::set<juce::String> flags;                // options without one: "--json"

    bool has (const juce::String& flag) const { return flags.count (flag) > 0; }

    juce::String value (const juce::String& option) const
    {
        const auto it = values.find (option);
        return it != values.end() ? it->second : juce::String();
    }
};

/** The arguments after the program name, checked against what each command accepts;
    `error` says what is wrong, empty when nothing is. */
struct ParsedCommandLine
{
    Arguments arguments;
    juce::String error;
};

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments);

/** The help text printed by "depot --help" and after a usage error. */
juce::String usageText();

/** The ProductFilters mode of a --filter word, or -1 when there is none of that name. */
int filterModeFor (const juce::String& word);
} // namespace cli
