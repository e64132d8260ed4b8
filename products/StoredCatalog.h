// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The owned-products document of the last answer, kept in the app-data folder so that a
    later start shows the catalog at once and refreshes it when the server answers. The
    document holds what an account owns: it is readable by its owner only, replaced whole,
    and given back only for the account it was stored for. */
namespace StoredCatalog
{
/** "lastCatalog.json": the account's name on the first line, the document after it. */
juce::File file();

/** Replaces the stored document with `document` of `account`; false when it could not
    be written (the old one then stays). */
bool store (const juce::String& account, const juce::String& document);

/** The document stored for `account`; none when there is none, it was stored for another
    account, or `account` is empty. */
std::optional<juce::String> load (const juce::String& account);

/** Removes the stored document (a sign-out). */
void forget();
} // namespace StoredCatalog
