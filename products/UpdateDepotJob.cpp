// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/UpdateDepotJob.h"

#include "products/ProductEvents.h"

UpdateDepotJob::UpdateDepotJob (JobHost& owner)
    : UpdateDepotJob (owner, std::make_unique<AutoUpdater>())
{
}

UpdateDepotJob::UpdateDepotJob (JobHost& owner, std::unique_ptr<AutoUpdater> autoUpdater)
    : juce::ThreadPoolJob ("UpdateDepotJob"), host (owner), updater (std::move (autoUpdater))
{
}

juce::ThreadPoolJob::JobStatus UpdateDepotJob::runJob()
{
    if (! updater->isUpdateAvailable())
        return jobHasFinished;

    host.getEvents().errorReported ("Solvi Depot is out of date and will now update.");
    juce::Thread::sleep (noticeMs);
    updater->updateNow();
    host.stopForSelfUpdate();
    return jobHasFinished;
}
