// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a large catalog: the owned-products document of 10,000 products parsed and
// turned into product records, then a 30-file list parsed and applied to each of them;
// and the product manager's whole handling of that reply (the product set, last-known
// states, listeners, the per-product scans) until the data is announced as loaded.
#include "Measures.h"
#include "catalog/CatalogParsing.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
using Solvi::bench::Clock;
using Solvi::bench::median;
using Solvi::bench::secondsSince;
using nlohmann::json;

constexpr int productCount = 10000;
constexpr int filesPerProduct = 30;

// Builds the reply as text, so that parsing it is part of what is timed. Entries sit under data,
// then family, then category, the same path the timed loop in main() walks.
std::string makeCatalog()
{
    json catalog = { { "families", { "zorvan", "tramor" } },
                     { "familyNames", { { "zorvan", "Zorvan" }, { "tramor", "Tramor" } } },
                     { "categories", { { "zorvan", { "main", "exp" } }, { "tramor", { "main", "exp" } } } },
                     { "data", json::object() } };

    for (int i = 0; i < productCount; ++i)
    {
        // Even numbers go to one family and odd ones to the other, 5,000 each. Only 0 and 1 are
        // "main", which gives each family one main product and 4,999 expansions.
        const std::string family = i % 2 == 0 ? "zorvan" : "tramor";
        const std::string category = i < 2 ? "main" : "exp";
        // The family and category levels are created on first use, and the first push turns the
        // empty value into an array. The ids run from 100000 to 109999, so none repeats.
        catalog["data"][family][category].push_back ({
            { "PRODUCT_ID", std::to_string (100000 + i) }, { "FAMILY", family }, { "CATEGORY", category },
            { "STATUS", "RELEASED" }, { "DISPLAY_NAME", "Expansion_Pack_" + std::to_string (i) },
            { "VERSION", "1.2." + std::to_string (i % 50) }, { "FREE", i % 7 == 0 },
            { "LOGO", "/images/" + std::to_string (i) + "_logo_1700000000.png" }, { "PRIMARY_COLOR", "#1a2b3c" },
            { "DEPOT_REQUIREMENTS", { 100000 } }, { "DEPOT_PARENTS", { 100000 } },
            { "DEPOT_DESCRIPTION", "A pack of sounds for the synthesizer, made with care." },
            { "LAST_MODIFICATION", "2026-11-02T10:00:00Z-1a2b3c4d" }, { "RELEASEDATE", "2024-05-04" },
            { "PAYMENT_DATE", "0000-00-00" } });
    }

    return catalog.dump();
}

std::string makeFileList()
{
    json list = { { "last_modification", "x" }, { "urls", json::object() }, { "files", json::array() } };
    long long total = 0;

    for (int f = 0; f < filesPerProduct; ++f)
    {
        // The values start above 2,147,483,647, the largest signed 32-bit number, so they have to
        // be handled as unsigned. Each is both the file's checksum and, as text, the key of its
        // address in "urls", which ties the two together.
        const auto crc = 3000000000u + (unsigned) f;
        list["urls"][std::to_string (crc)] = "https://127.0.0.1/content/f" + std::to_string (f);
        list["files"].push_back ({ { "NAME", "$zorvan$/Samples/Pack/file " + std::to_string (f) + ".wav" },
                                   { "SIZE", 1000000 + f }, { "CRC32C", crc }, { "MTIME", "2024-12-11T22:15:30Z" } });
        // The sizes add up to 30 × 1,000,000 plus 0 to 29, which is 30,000,435.
        total += 1000000 + f;
    }

    list["total_length"] = total;
    return list.dump();
}

/** Counts what a listening page would be told. */
struct Listening final : ProductManager::Listener
{
    void productsChanged() override { ++changes; }
    void productStateChanged (int) override { ++changes; }
    void familyAdded (const juce::String&) override { ++changes; }
    int changes = 0;
};

/** Seconds from handing the reply to a fresh manager until every message it posted on
    the way was delivered; the median of seven, in one home (from the second round on
    with the last-known states the round before wrote, as on a restart). */
double managerHandling (const std::string& catalogText)
{
    // Lives outside the loop, so the files one round writes are there for the next, while
    // settings, login and manager are new each time.
    Solvi::test::Sandbox sandbox;
    std::vector<double> rounds;

    for (int run = 0; run < 7; ++run)
    {
        Solvi::JsonFile settings;
        Solvi::ServerLogin login (Solvi::Paths::appDataFolder(), "depot", "https://127.0.0.1:1");
        ProductManager manager (login, settings);
        manager.setShowNotifications (false);
        Listening listening;
        manager.addListener (&listening);

        // Starts after the manager and its listener are set up, so only the handling is measured.
        const auto start = Clock::now();
        manager.processOwnedProducts (catalogText);
        bool delivered = false;
        // Posted after the handling call has returned, so it queues behind the messages that call
        // posted; its delivery marks their end. The wait gives up after 60 seconds.
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        Solvi::test::pumpMessagesUntil ([&delivered] { return delivered; }, 60000);
        rounds.push_back (secondsSince (start));

        // A round that timed out, told the listener nothing or took the wrong number of products
        // is reported on the error stream, apart from the results. Its time still counts in the
        // median.
        if (! delivered || listening.changes == 0 || manager.getProductIds().size() != productCount)
            std::fprintf (stderr, "the manager took %d products\n", manager.getProductIds().size());

        // The listener is declared after the manager and so destroyed before it; without this the
        // manager would be left with a pointer to a dead object.
        manager.removeListener (&listening);
    }
    return median (rounds);
}
} // namespace

/** With "manager" as its argument, only the product manager's handling is timed. */
int main (int argc, char** argv)
{
    // Needed before any manager is timed: the messages it posts are delivered on this thread, by
    // the pumping in managerHandling().
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto catalogText = makeCatalog();
    const bool managerOnly = argc > 1 && std::string (argv[1]) == "manager";

    if (managerOnly)
    {
        std::printf ("whole handling of the reply by the product manager: %.3f s\n", managerHandling (catalogText));
        return 0;
    }

    const auto fileListText = makeFileList();
    std::vector<double> catalogRounds, listRounds;

    for (int run = 0; run < 5; ++run)
    {
        const auto start = Clock::now();
        const auto catalog = json::parse (catalogText);
        std::vector<std::unique_ptr<product::Instance>> products;

        // Follows the order of the "families" and "categories" arrays, not that of the keys under
        // "data", so an entry under a category not listed there would be skipped.
        for (const auto& family : catalog["families"])
            for (const auto& category : catalog["categories"][family.get<std::string>()])
                for (const auto& entry : catalog["data"][family.get<std::string>()][category.get<std::string>()])
                    products.push_back (product::instanceFromEntry (entry));

        // Taken before the file lists start, so the two medians do not overlap. The parsed catalog
        // and the products are freed at the end of the round, outside both times.
        catalogRounds.push_back (secondsSince (start));

        const auto listsStart = Clock::now();
        // The same text is parsed again for each product, so this time covers 10,000 parses and
        // 300,000 file entries, not just the applying.
        for (auto& p : products)
            product::applyFileList (*p, json::parse (fileListText));
        listRounds.push_back (secondsSince (listsStart));

        // Guards the figures: a round that built fewer or more products than generated would not
        // measure the intended load.
        if (products.size() != (size_t) productCount)
            std::fprintf (stderr, "only %zu products\n", products.size());
    }

    std::printf ("catalog of %d products parsed and built: %.3f s\n", productCount, median (catalogRounds));
    std::printf ("file lists of %d files applied to all: %.3f s\n", filesPerProduct, median (listRounds));
    std::printf ("catalog bytes: %.1f MB\n", (double) catalogText.size() / 1e6);
    std::printf ("whole handling of the reply by the product manager: %.3f s\n", managerHandling (catalogText));
    return 0;
}
