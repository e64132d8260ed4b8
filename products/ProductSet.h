// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"
#include "products/ProductStates.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

/** The account's products and families as the last catalog listed them, with what the run
    before knew of each product's state ("lastKnownState.json").

    The set grows and is emptied on the message thread only. Jobs look products up from
    their pools: a record, once added, stays where it is until the set is emptied, which
    happens only after every job has ended.
*/
class ProductSet
{
public:
    /** A product's record in "lastKnownState.json". */
    struct LastKnownState
    {
        int installState = 0;
        double progress = 0;
        juce::String presetFolder, sampleFolder;
    };

    ProductSet() = default;

    /** Adds the product with the state the last run knew of it, unless a folder it had
        files in has gone while its library's drive is there (`libraryAway` false). A second
        product of the same id is logged and dropped: jobs may hold the first one. */
    void add (std::unique_ptr<product::Instance> instance, bool libraryAway = false);

    /** Adds the family to the sorted list. */
    void addFamily (const juce::String& family);

    /** Forgets every product and family. Their states become the last known ones: a
        product read again (a sign-in, a new catalog) starts from what was known of it a
        moment ago, not from what the run before knew, and the queue it is in continues. */
    void clear();

    product::Instance* find (int id);
    const product::Instance* find (int id) const;

    /** The product, or (logged) an empty record that belongs to no product. */
    product::Instance& get (int id);
    const product::Instance& get (int id) const;
    bool contains (int id) const { return products.count (id) > 0; }

    /** The ids in catalog order. */
    const juce::Array<int>& getIds() const noexcept { return ids; }
    const juce::StringArray& getFamilies() const noexcept { return families; }
    const std::map<int, LastKnownState>& getLastKnownStates() const noexcept { return lastKnownStates; }

    /** The bytes of the family's products that are on disk, by their progress. */
    juce::int64 familyInstalledBytes (const juce::String& family) const;

    /** Whether the product is on disk and no product it belongs to is. */
    bool canUninstall (int id) const;

    /** The expansions of the product's family that are not installed, not in development
        and not queued (`isQueued`), and their summed size. */
    std::pair<int, juce::int64> missingExpansions (int id, const std::function<bool (int id)>& isQueued) const;

    //==============================================================================
    static juce::File lastKnownStateFile();
    void readLastKnownStates();

    /** Writes every product's state, with the folders of its first preset and sample file
        (`expandPath` turns a listed path into a file path). Nothing is written while the
        set is empty: the catalog never arrived, and the states of the run before are still
        the best knowledge. */
    void writeLastKnownStates (const std::function<juce::String (const juce::String&)>& expandPath) const;

private:
    std::unordered_map<int, std::unique_ptr<product::Instance>> products;
    juce::Array<int> ids;
    juce::StringArray families;
    std::map<int, LastKnownState> lastKnownStates;
    product::Instance unknownProduct;

    JUCE_DECLARE_NON_COPYABLE (ProductSet)
};
