// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SignedInCatalog.h"

#include "catalog/CatalogParsing.h"
#include "support/MessageLoop.h"

#include <optional>

namespace Solvi::test
{
// Signs in to the reference server and keeps the owned products by id for lookups. load turns two
// asynchronous calls into sequential steps by pumping messages until each callback has fired, and
// the product request is made only after the login succeeded. findProduct returns a pointer that
// the map still owns, or null for an unknown id.
product::Instance* SignedInCatalog::findProduct (int id)
{
    const auto it = products.find (id);
    return it != products.end() ? it->second.get() : nullptr;
}

bool SignedInCatalog::load (ServerLogin& login, const ReferenceServer& server)
{
    bool signedIn = false;
    login.loginWithCredentials (server.email(), server.password(), {}, [&signedIn] (auto&) { signedIn = true; });

    if (! pumpMessagesUntil ([&signedIn] { return signedIn; }, 20000) || login.getLastError().isNotEmpty())
        return false;

    std::optional<DownloadManager::DownloadResult> owned;
    login.serverGet (server.contentUrl() + "/products/owned/", [&owned] (auto& r) { owned = r; });

    if (! pumpMessagesUntil ([&owned] { return owned.has_value(); }, 20000) || ! owned->ok)
        return false;

    const auto catalog = nlohmann::json::parse (owned->data.toString().toStdString(), nullptr, false);
    if (! catalog.is_object() || ! catalog.contains ("data"))
        return false;

    // The data is nested as family, category and entry. Entries that yield no instance are
    // skipped, and a repeated id replaces the earlier product.
    for (const auto& family : catalog["data"])
        for (const auto& category : family)
            for (const auto& entry : category)
                if (auto p = product::instanceFromEntry (entry))
                    products[p->id] = std::move (p);

    return ! products.empty();
}
} // namespace Solvi::test
