// SPDX-License-Identifier: GPL-3.0-or-later
// The rules the application's pages and `depot` share: the order of products, the words
// of the filter and sort choices, and the questions asked before work starts.
#include "products/ProductFilters.h"
#include "products/ProductManager.h"
#include "products/ProductQuestions.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Builds small products in memory and checks the pure rules around them: sorting, filtering,
// newness and the wording of questions. Products carry only the fields a rule reads. Queue
// positions, product lookup and the current time are passed in from outside, so the results depend
// on neither a running manager nor the clock.
std::unique_ptr<product::Instance> makeProduct (int id, const juce::String& name, const juce::String& paid = {},
                                                const juce::String& released = {})
{
    auto p = std::make_unique<product::Instance>();
    p->id = id;
    p->name = name;
    p->paymentDate = paid;
    p->releaseDate = released;
    return p;
}

TEST (ProductOrder, EachSortModeOrdersAsItsTableSays)
{
    // U+00A0 looks like a space but has a higher code than any ASCII letter, so comparing raw
    // characters would put "Bass Two" in the wrong place.
    const juce::String nbsp = juce::String::charToString ((juce::juce_wchar) 0x00a0);
    std::vector<std::unique_ptr<product::Instance>> products;
    products.push_back (makeProduct (1, "Pads", "2024-05-01", "2023-01-01"));
    products.push_back (makeProduct (2, "Bass" + nbsp + "Two", "2024-05-01", "2024-02-02"));
    products.push_back (makeProduct (3, "Bass One", "2025-01-10", "2022-12-31"));
    products.push_back (makeProduct (4, "Arps", "0000-00-00", "2024-02-02"));

    const std::map<int, int> queue { { 1, 2 }, { 2, 0 }, { 3, 3 }, { 4, 1 } };
    // Sorting by queue asks for positions through this function. The map's at() throws for an
    // unknown id, so each product needs an entry.
    const auto position = [&queue] (int id) { return queue.at (id); };

    struct Case
    {
        int mode;
        std::vector<int> expected;
        const char* why;
    };
    // By purchase, 3 is newest (2025-01-10). 2 and 1 share 2024-05-01, so "Bass Two" goes before
    // "Pads", and 4 has no real date. By release, 4 and 2 share 2024-02-02 and are split by name
    // in the same way. By queue, the positions 0, 1, 2, 3 belong to 2, 4, 1, 3.
    const Case cases[] = {
        { ProductFilters::alphabetical, { 4, 3, 2, 1 }, "a no-break space sorts as a space: \"Bass One\" before \"Bass Two\"" },
        { ProductFilters::purchaseDate, { 3, 2, 1, 4 }, "newest purchase first, the same day by name, free (0000) last" },
        { ProductFilters::releaseDate, { 4, 2, 1, 3 }, "newest release first, the same day by name" },
        { ProductFilters::queuePosition, { 2, 4, 1, 3 }, "the queue's order" },
        { 99, { 4, 3, 2, 1 }, "an unknown mode sorts by name" },
    };

    for (const auto& c : cases)
    {
        // Filled anew for each case, so each sort starts from the order 1, 2, 3, 4 and not from
        // the previous result.
        std::vector<product::Instance*> sorted;
        for (auto& p : products)
            sorted.push_back (p.get());
        // The sort needs a strict order: comesBefore must give false for two products that rank
        // the same.
        std::stable_sort (sorted.begin(), sorted.end(), [&] (auto* a, auto* b) { return ProductFilters::comesBefore (*a, *b, c.mode, position); });

        std::vector<int> ids;
        for (auto* p : sorted)
            ids.push_back (p->id);
        EXPECT_EQ (ids, c.expected) << c.why;
    }
}

TEST (ProductOrder, MenuChoicesAndCommandWordsNameTheSameModes)
{
    // The filter menu's order, as the page shows it, with the separators before groups.
    juce::StringArray filters;
    // Joining the choices into one text lets a single comparison check their order, labels, mode
    // numbers and group starts.
    for (const auto& choice : ProductFilters::filterChoices())
        filters.add ((choice.startsGroup ? "| " : "") + juce::String (choice.label) + "=" + juce::String (choice.mode));
    EXPECT_EQ (filters.joinIntoString (" "), "| Owned=0 Installed=1 | New=6 Free=5 Not installed=2 Outdated=3");

    EXPECT_EQ (ProductFilters::filterModeForWord ("not-installed"), ProductFilters::notInstalledOnly);
    EXPECT_EQ (ProductFilters::filterModeForWord ("new"), ProductFilters::newOnly);
    EXPECT_EQ (ProductFilters::filterModeForWord ("queued"), -1) << "the queue's own view is no choice";
    EXPECT_EQ (ProductFilters::sortModeForWord ("purchase-date"), ProductFilters::purchaseDate);
    // The words for the command line are lower case with hyphens. A label as shown in a menu is
    // not accepted, and an unknown word gives -1.
    EXPECT_EQ (ProductFilters::sortModeForWord ("Purchase Date"), -1);
}

TEST (ProductOrder, NewMeansBoughtOrReleasedWithinThirtyOneDays)
{
    // JUCE counts months from 0, so 11 is December.
    const juce::Time now (2026, 11, 13, 12, 0); // 13 December 2026
    // At noon on 13 December, the start of 13 November is 30.5 days back and still new, while that
    // of 12 November is 31.5 days back and no longer is. A date in the future counts as new. A
    // purchase date of zeros is still a purchase date, so the recent release is not looked at.
    const struct
    {
        const char* paid;
        const char* released;
        bool isNew;
    } cases[] = {
        { "2026-11-13", "", true }, { "2026-11-12", "", false }, { "", "2026-12-01", true },
        { "2020-01-01", "2026-12-01", false }, // the purchase date counts when there is one
        { "0000-00-00", "2026-12-01", false }, { "", "", false }, { "2026-12-20", "", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProductFilters::isNew (*makeProduct (1, "P", c.paid, c.released), now), c.isNew) << c.paid << " " << c.released;
}

TEST (ProductOrder, PassingIdsKeepTheOrderGivenAndCountNewnessToTheDayGiven)
{
    const juce::String nbsp = juce::String::charToString ((juce::juce_wchar) 0x00a0);
    std::map<int, std::unique_ptr<product::Instance>> products;
    products[1] = makeProduct (1, "Bass" + nbsp + "Pads", "2026-12-01");
    products[2] = makeProduct (2, "Arps", "2020-01-01");
    products[3] = makeProduct (3, "Bass Keys", "2026-11-01");
    // The job states matter only to the queuedOrBusy case. The other modes used here ignore them.
    products[1]->jobState = ProductManager::verifying;
    products[2]->jobState = ProductManager::deleting;
    products[3]->jobState = ProductManager::queued;
    // The return type is spelled out because a lambda without it would return a copy of the
    // product instead of a reference.
    const auto lookup = [&products] (int id) -> const product::Instance& { return *products.at (id); };

    const juce::Time now (2026, 11, 13, 12, 0); // 13 December 2026
    // As of 13 December, product 1 was bought 12 days ago and is new, while product 3, at 42 days,
    // is not. Searches ignore case, and "*b*s" finds "Bass Pads" and "Bass Keys" but not "Arps",
    // which has no b. With only id 2 given, "bass" finds nothing, although 1 and 3 would match.
    const struct
    {
        std::vector<int> ids;
        const char* search;
        int mode;
        std::vector<int> expected;
        const char* why;
    } cases[] = {
        { { 3, 2, 1 }, "", ProductFilters::owned, { 3, 2, 1 }, "the order given, not the ids' order" },
        { { 3, 2, 1 }, "bass pads", ProductFilters::owned, { 1 }, "a no-break space matches a space" },
        { { 1, 2, 3 }, "*b*s", ProductFilters::owned, { 1, 3 }, "a star stands for any text" },
        { { 2 }, "bass", ProductFilters::owned, {}, "only among the ids given" },
        { { 1, 2, 3 }, "", ProductFilters::newOnly, { 1 }, "new as of the day given" },
        { { 1, 2, 3 }, "", ProductFilters::queuedOrBusy, { 1, 3 }, "queued up to verifying; deleting is not the queue's" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProductFilters::passingIds (c.ids, lookup, c.search, c.mode, now), c.expected) << c.why;
}

TEST (ProductQuestionsTexts, WordedOnceWithTheirButtonsAndWhetherTheSettingSilencesThem)
{
    auto expansion = makeProduct (1, "Bass Pack");
    expansion->category = "exp";
    expansion->installState = 4;

    // An empty optional means that the work may start without a question.
    EXPECT_FALSE (ProductQuestions::beforeUpdate (*expansion).has_value()) << "released: no warning";
    EXPECT_FALSE (ProductQuestions::beforeVerify (*expansion).has_value());

    expansion->inDevelopment = true;
    const auto update = ProductQuestions::beforeUpdate (*expansion);
    ASSERT_TRUE (update.has_value());
    EXPECT_EQ (update->title, "Update");
    EXPECT_EQ (update->text, "\"Bass Pack\" is in development. Are you sure you want to update? This may overwrite files you are working on.");
    // The bar separates the two buttons, and the spaces around the words are part of the text.
    EXPECT_EQ (update->buttons, " Stop | I understand ");
    EXPECT_TRUE (update->alwaysAsked);

    // inDevelopment is still true here, so it is the install state alone that removes the
    // question.
    expansion->installState = 2;
    EXPECT_FALSE (ProductQuestions::beforeUpdate (*expansion).has_value()) << "a first install overwrites nothing";

    // Uninstalling returns a question and not an optional, so there is one for released products
    // too. Development changes its wording and sets alwaysAsked, which keeps a setting from
    // silencing it.
    const auto uninstall = ProductQuestions::beforeUninstall (*expansion);
    EXPECT_EQ (uninstall.text, "This product is under development. Are you sure you want to uninstall \"Bass Pack\"? This will delete files you are working on.");
    EXPECT_TRUE (uninstall.alwaysAsked);
    expansion->inDevelopment = false;
    EXPECT_EQ (ProductQuestions::beforeUninstall (*expansion).text, "Are you sure you want to uninstall \"Bass Pack\"?");
    EXPECT_EQ (ProductQuestions::beforeUninstall (*expansion).buttons, " Keep | Uninstall ");
    EXPECT_FALSE (ProductQuestions::beforeUninstall (*expansion).alwaysAsked);

    auto main = makeProduct (2, "Zorvan");
    main->category = "main";
    main->inDevelopment = true;
    EXPECT_FALSE (ProductQuestions::beforeVerify (*main).has_value()) << "a main product in development is checked at once";

    // Sizes are in decimal gigabytes: 12345678901 bytes divided by 10^9 give 12.3, where dividing
    // by 2^30 would give 11.5.
    const auto installAll = ProductQuestions::installAll (*main, 2, 12345678901);
    EXPECT_EQ (installAll.title, "Install All?");
    EXPECT_EQ (installAll.text, "Do you want to install all expansions for *Zorvan*?\n\nThis would require an additoinal *12.3 GB* of space for *2* expansions.");
    EXPECT_EQ (installAll.buttons, "Install required|Install all");
    // 5000000000 bytes come to 5.0 and are shown as "5". The word "expansions" stays plural even
    // for one.
    EXPECT_EQ (ProductQuestions::installAll (*main, 1, 5000000000).text.fromFirstOccurrenceOf ("additoinal ", false, false),
               "*5 GB* of space for *1* expansions.") << "a trailing .0 is dropped";

    EXPECT_EQ (ProductQuestions::beforeCancel (*main).text, "Stop downloading \"Zorvan\"?");
    EXPECT_EQ (ProductQuestions::beforeCancel (*main).buttons, " Continue | Stop ");
}
} // namespace
