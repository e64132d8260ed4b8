// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace cli
{
/** The words for install and job states in the table ("not installed") and in JSON
    ("notInstalled"). */
juce::String installStateText (int state);
juce::String installStateKey (int state);
juce::String jobStateText (int state);
juce::String jobStateKey (int state);

/** What the table shows in its state column: the job while one runs, else the install state. */
juce::String stateColumnText (const product::Instance& product);

/** A fixed-width table: id, family, name, version, state, size. */
juce::String productTable (const std::vector<const product::Instance*>& products);

/** One object per product with the fields scripts rely on. `signers`: per product, the
    publisher key its file list was signed with (Solvi::fileListSigners); a product not in
    it shows null, its list having come unsigned. */
nlohmann::json productJson (const std::vector<const product::Instance*>& products, const std::map<int, juce::String>& signers);
} // namespace cli
