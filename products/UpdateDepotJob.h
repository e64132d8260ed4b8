// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"
#include "update/AutoUpdater.h"

#include <memory>

/** Runs first in an idle download pool: when a newer build of the application exists,
    the user is told, the installer is fetched and started, the application ends and the
    downloads queued behind this job are dropped. */
class ProductManager::UpdateDepotJob final : public juce::ThreadPoolJob
{
public:
    explicit UpdateDepotJob (ProductManager& manager);
    UpdateDepotJob (ProductManager& manager, std::unique_ptr<AutoUpdater> updater);

    JobStatus runJob() override;

    /** How long the user has to read the message before the application ends. */
    static constexpr int noticeMs = 1000;

private:
    ProductManager& manager;
    std::unique_ptr<AutoUpdater> updater;

    JUCE_DECLARE_NON_COPYABLE (UpdateDepotJob)
};
