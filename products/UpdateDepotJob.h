// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/JobHost.h"
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>
#include "update/AutoUpdater.h"

#include <memory>

/** Runs first in an idle download pool: when a newer build of the application exists,
    the user is told, the installer is fetched and started, the application ends and the
    downloads queued behind this job are dropped. */
class UpdateDepotJob final : public juce::ThreadPoolJob,
                             private ProductStates,
                             private ProductRules
{
public:
    explicit UpdateDepotJob (JobHost& host);
    UpdateDepotJob (JobHost& host, std::unique_ptr<AutoUpdater> updater);

    JobStatus runJob() override;

    /** How long the user has to read the message before the application ends. */
    static constexpr int noticeMs = 1000;

private:
    JobHost& host;
    std::unique_ptr<AutoUpdater> updater;

    JUCE_DECLARE_NON_COPYABLE (UpdateDepotJob)
};
