// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductFilters.h"

#include "products/ProductManager.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ProductFilters
{
// Narrows and orders lists of product ids without changing the products. passingIds keeps the ids
// whose name matches the search text and whose state fits a mode; sortIds puts ids in order
// through comesBefore, after looking up names and queue places once. The choice tables tie each
// offered mode to its label and command word, and the word lookups search those same tables, so a
// new choice is added in one place.
const std::vector<Choice>& filterChoices()
{
    static const std::vector<Choice> choices {
        { owned, "Owned", "owned", true },
        { installedOnly, "Installed", "installed", false },
        { newOnly, "New", "new", true },
        { freeOnly, "Free", "free", false },
        { notInstalledOnly, "Not installed", "not-installed", false },
        { outdatedOnly, "Outdated", "outdated", false },
    };
    return choices;
}

const std::vector<Choice>& sortChoices()
{
    static const std::vector<Choice> choices {
        { alphabetical, "Alphabetical", "name", true },
        { purchaseDate, "Purchase Date", "purchase-date", false },
        { releaseDate, "Release Date", "release-date", false },
    };
    return choices;
}

namespace
{
// The comparison is exact, case included. -1 can stand for "no such word" because the modes start
// at 0.
int modeForWord (const std::vector<Choice>& choices, const juce::String& word)
{
    for (const auto& choice : choices)
        if (word == choice.word)
            return choice.mode;
    return -1;
}
} // namespace

int filterModeForWord (const juce::String& word)
{
    return modeForWord (filterChoices(), word);
}

int sortModeForWord (const juce::String& word)
{
    return modeForWord (sortChoices(), word);
}

bool isNew (const product::Instance& product, juce::Time now)
{
    const auto parts = juce::StringArray::fromTokens (product.paymentDate.isNotEmpty() ? product.paymentDate : product.releaseDate,
                                                      "-", {});
    // A product without a complete date, or with none at all, is not new.
    if (parts.size() < 3)
        return false;

    // juce::Time counts months from 0, so "2024-03-15" must be passed as month 2 to mean March.
    const juce::Time date (parts[0].getIntValue(), parts[1].getIntValue() - 1, parts[2].getIntValue(), 0, 0);
    // The difference is fractional and starts at local midnight of the date: 30.9 days is still
    // new, 31.0 is not. A date in the future gives a negative difference and counts as new.
    return (now - date).inDays() < 31.0;
}

juce::String comparableName (const juce::String& name)
{
    return name.replaceCharacter ((juce::juce_wchar) 0x00a0, ' ');
}

// The lookup holds a reference to the manager and must not be used after it is gone.
ProductLookup lookupIn (ProductManager& manager)
{
    return [&manager] (int id) -> const product::Instance& { return manager.getProduct (id); };
}

namespace
{
bool fitsMode (const product::Instance& product, int mode, juce::Time now)
{
    const auto state = product.installState.get();
    const auto job = product.jobState.get();
    switch (mode)
    {
        case installedOnly:    return state == ProductManager::installed || state == ProductManager::outdated;
        case notInstalledOnly: return state != ProductManager::installed && state != ProductManager::outdated;
        case outdatedOnly:     return state == ProductManager::outdated;
        // The range test depends on the order of the job states: whatever stands from queued to
        // verifying in the enumeration counts as busy. A paused download has no such state and is
        // let in by its flag.
        case queuedOrBusy:     return (job >= ProductManager::queued && job <= ProductManager::verifying) || product.paused;
        case freeOnly:         return product.free;
        case newOnly:          return isNew (product, now);
        default:               return true;
    }
}
} // namespace

std::vector<int> passingIds (const std::vector<int>& ids, const ProductLookup& productOf, const juce::String& searchText,
                             int mode, juce::Time now)
{
    // Leading asterisks are dropped before the text is enclosed, so "*pad" and "pad" both become
    // "*pad*". An empty search gives "**", which matches all names.
    const auto pattern = "*" + searchText.trimCharactersAtStart ("*") + "*";

    std::vector<int> passing;
    for (const auto id : ids)
    {
        const auto& product = productOf (id);
        if (comparableName (product.name).matchesWildcard (pattern, true) && fitsMode (product, mode, now))
            passing.push_back (id);
    }
    return passing;
}

namespace
{
/** comesBefore, with each product's comparableName made already: made at every comparison,
    those copies were most of sorting a page. */
bool comesBefore (const product::Instance& a, const juce::String& nameOfA, const product::Instance& b, const juce::String& nameOfB,
                  int sortMode, const std::function<int (int id)>& positionInQueue)
{
    const auto byName = [&] { return nameOfA.compare (nameOfB) < 0; };

    // Dates are "year-month-day" texts, so text order is date order.
    const auto laterFirst = [&] (const juce::String& dateA, const juce::String& dateB)
    {
        // An empty date compares lower than a written one, so products without a date come last.
        const auto order = dateA.compare (dateB);
        return order != 0 ? order > 0 : byName();
    };

    switch (sortMode)
    {
        case purchaseDate:  return laterFirst (a.paymentDate, b.paymentDate);
        case releaseDate:   return laterFirst (a.releaseDate, b.releaseDate);
        case queuePosition: return positionInQueue (a.id) < positionInQueue (b.id);
        default:            return byName();
    }
}
} // namespace

bool comesBefore (const product::Instance& a, const product::Instance& b, int sortMode,
                  const std::function<int (int id)>& positionInQueue)
{
    return comesBefore (a, comparableName (a.name), b, comparableName (b.name), sortMode, positionInQueue);
}

void sortIds (std::vector<int>& ids, int sortMode, ProductManager& manager)
{
    // Each product's place is looked up once, not at every comparison: the queue's order,
    // then what the download window or a metered link holds, then the paused downloads,
    // each in the stored queue's order: what waits as another does stays beside it.
    std::unordered_map<int, int> places;
    if (sortMode == queuePosition)
    {
        const auto queued = manager.getQueuedIds();
        for (size_t i = 0; i < queued.size(); ++i)
            places.emplace (queued[i], (int) i);
        const auto& kept = manager.getStoredQueue().getEntries();
        // The offsets keep the groups apart: at index 3 a waiting entry gets 1000003 and a paused
        // one 2000003, both behind the running queue's 0, 1, 2. emplace leaves an existing key
        // alone, so a product also in the running queue keeps its place there.
        for (size_t i = 0; i < kept.size(); ++i)
            places.emplace (kept[i].id, (kept[i].paused ? 2000000 : 1000000) + (int) i);
    }
    const auto position = [&places] (int id)
    {
        const auto place = places.find (id);
        // An id in neither queue gets -1 and so sorts before those that have a place.
        return place != places.end() ? place->second : -1;
    };
    struct Entry
    {
        int id;
        // Points into the manager's set, which must not change until the sort is done.
        const product::Instance* product;
        juce::String name;
    };
    std::vector<Entry> entries;
    entries.reserve (ids.size());
    for (const auto id : ids)
    {
        const auto& product = manager.getProduct (id);
        entries.push_back ({ id, &product, comparableName (product.name) });
    }

    std::stable_sort (entries.begin(), entries.end(), [&] (const Entry& a, const Entry& b)
    {
        return comesBefore (*a.product, a.name, *b.product, b.name, sortMode, position);
    });
    for (size_t i = 0; i < entries.size(); ++i)
        ids[i] = entries[i].id;
}
} // namespace ProductFilters
