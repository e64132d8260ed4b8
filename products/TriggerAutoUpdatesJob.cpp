// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/TriggerAutoUpdatesJob.h"

// Notes the product set's generation at creation and hands that to the host when run, so a later
// reload shows.
TriggerAutoUpdatesJob::TriggerAutoUpdatesJob (JobHost& owner)
    : juce::ThreadPoolJob ("TriggerAutoUpdatesJob"), host (owner), productSetGeneration (owner.getProductSetGeneration())
{
}

juce::ThreadPoolJob::JobStatus TriggerAutoUpdatesJob::runJob()
{
    host.runAutoUpdatesOf (productSetGeneration);
    return jobHasFinished;
}
