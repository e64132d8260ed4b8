// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/JobHost.h"
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>

/** Decides a product's install state from what is on disk: quick (sizes and dates) or
    deep (checksums too), optionally queueing a repair download of what it finds wrong. */
class VerifyJob final : public juce::ThreadPoolJob,
                        private ProductStates,
                        private ProductRules
{
public:
    VerifyJob (JobHost& host, int productId, bool deep, bool autoRepair);

    JobStatus runJob() override;

    int getProductId() const noexcept { return productId; }

    /** The verification itself, also run in place by the download and first-run jobs.
        False when it ended without deciding the product's state: stopped (left to the
        caller to report), or its file list never applied (reported here). */
    static bool verify (JobHost& host, int productId, bool deep, bool autoRepair,
                        const std::function<bool()>& shouldStop);

    /** The system version products' "MIN_WIN" is compared with: Linux counts as a later
        system than every Windows release. */
    static constexpr const char* systemVersion = "12";

private:
    JobHost& host;
    const int productId;
    const bool deep, autoRepair;

    JUCE_DECLARE_NON_COPYABLE (VerifyJob)
};
