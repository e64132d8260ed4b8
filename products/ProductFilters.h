// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <functional>
#include <vector>

class ProductManager;

/** How a product list is narrowed and ordered: the same modes and the same order in the
    application's pages and in `depot list`. Narrowing answers with the ids that pass and
    leaves the products as they are, so that two pages, or a page and `depot list`, each
    narrow the shared products their own way. */
namespace ProductFilters
{
/** The modes of `passingIds`. */
enum FilterMode
{
    owned = 0,
    installedOnly = 1,      // installed or outdated
    notInstalledOnly = 2,   // anything but installed or outdated
    outdatedOnly = 3,
    queuedOrBusy = 4,       // the download queue's view
    freeOnly = 5,
    newOnly = 6             // bought or released less than 31 days ago
};

enum SortMode
{
    alphabetical = 1,
    purchaseDate = 2,       // later first, equal dates by name
    releaseDate = 3,        // later first, equal dates by name
    queuePosition = 4       // the download queue's view
};

/** One choice of the filter menu or of `depot list`: its mode, the menu's label, the
    command line's word, and the menu group it starts (a separator goes before it). */
struct Choice
{
    int mode;
    const char* label;
    const char* word;
    bool startsGroup;
};

/** The filter choices in menu order. The queue's mode is not offered. */
const std::vector<Choice>& filterChoices();

/** The sort choices in menu order. The queue's order is not offered. */
const std::vector<Choice>& sortChoices();

/** The mode of a command-line word, or -1 when no choice has that word. */
int filterModeForWord (const juce::String& word);
int sortModeForWord (const juce::String& word);

/** Whether the product was bought (or, bought never, released) less than 31 days before
    `now`: its "year-month-day" date, payment first. */
bool isNew (const product::Instance& product, juce::Time now);

/** A product name as it is matched and compared: every no-break space made a plain one. */
juce::String comparableName (const juce::String& name);

/** How a product is found by its id. */
using ProductLookup = std::function<const product::Instance& (int id)>;

/** The manager's products, by id. */
ProductLookup lookupIn (ProductManager& manager);

/** The ids among `ids` whose product's name holds `searchText` (case-blind, a `*` stands
    for any text, a no-break space matches a space) and whose state fits `mode`, in the
    order given. `now` is the day a product's newness is counted to. */
std::vector<int> passingIds (const std::vector<int>& ids, const ProductLookup& productOf, const juce::String& searchText,
                             int mode, juce::Time now);

/** Whether `a` comes before `b`. `positionInQueue` answers for a product id in the queue's
    order and is asked nothing otherwise; an unknown mode sorts by name. */
bool comesBefore (const product::Instance& a, const product::Instance& b, int sortMode,
                  const std::function<int (int id)>& positionInQueue);

/** Sorts product ids of the manager's set in place, keeping the order of equals. */
void sortIds (std::vector<int>& ids, int sortMode, ProductManager& manager);
} // namespace ProductFilters
