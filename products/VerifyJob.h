// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"

/** Decides a product's install state from what is on disk: quick (sizes and dates) or
    deep (checksums too), optionally queueing a repair download of what it finds wrong. */
class ProductManager::VerifyJob final : public juce::ThreadPoolJob
{
public:
    VerifyJob (ProductManager& manager, int productId, bool deep, bool autoRepair);

    JobStatus runJob() override;

    int getProductId() const noexcept { return productId; }

    /** The verification itself, also run in place by the download and first-run jobs.
        False when it ended without deciding the product's state: stopped (left to the
        caller to report), or its file list never applied (reported here). */
    static bool verify (ProductManager& manager, int productId, bool deep, bool autoRepair,
                        const std::function<bool()>& shouldStop);

    /** The system version products' "MIN_WIN" is compared with: Linux counts as a later
        system than every Windows release. */
    static constexpr const char* systemVersion = "12";

    /** Deep checks read files in blocks of this size, never whole: small enough that the
        checksum reads each block back from the processor's cache. */
    static constexpr size_t readBlockSize = 256 * 1024;

private:
    ProductManager& manager;
    const int productId;
    const bool deep, autoRepair;

    JUCE_DECLARE_NON_COPYABLE (VerifyJob)
};
