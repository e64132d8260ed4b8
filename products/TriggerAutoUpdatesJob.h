// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/JobHost.h"
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>

/** Hands the automatic updates to the message thread once the general work queued
    before it (the first-run checks) has ended; dropped when the product set was
    reloaded meanwhile, since the new set has first-run checks of its own to pass. */
class TriggerAutoUpdatesJob final : public juce::ThreadPoolJob,
                                    private ProductStates,
                                    private ProductRules
{
public:
    explicit TriggerAutoUpdatesJob (JobHost& host);
    JobStatus runJob() override;

private:
    JobHost& host;
    const int productSetGeneration;

    JUCE_DECLARE_NON_COPYABLE (TriggerAutoUpdatesJob)
};
