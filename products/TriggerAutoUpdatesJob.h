// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"

/** Hands the automatic updates to the message thread once the general work queued
    before it (the first-run checks) has ended; dropped when the product set was
    reloaded meanwhile, since the new set has first-run checks of its own to pass. */
class ProductManager::TriggerAutoUpdatesJob final : public juce::ThreadPoolJob
{
public:
    explicit TriggerAutoUpdatesJob (ProductManager& manager);
    JobStatus runJob() override;

private:
    ProductManager& manager;
    const int productSetGeneration;

    JUCE_DECLARE_NON_COPYABLE (TriggerAutoUpdatesJob)
};
