// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "support/ReferenceServer.h"

#include <map>
#include <memory>
#include <set>

namespace Solvi::test
{
/** The products of the demo account and the parts of a product manager that the
    metadata service and the icon loader talk to. */
struct SignedInCatalog final : Metadata::Host
{
    product::Instance* findProduct (int id) override;
    void fileListRequestsChanged (int delta) override { pendingFileLists += delta; }
    void cachedFileListArrived (int id) override { fileListsArrived.insert (id); }

    /** Signs `login` in to `server` and reads the owned products; false when either failed. */
    bool load (ServerLogin& login, const ReferenceServer& server);

    std::map<int, std::unique_ptr<product::Instance>> products;
    int pendingFileLists = 0;
    std::set<int> fileListsArrived;
};
} // namespace Solvi::test
