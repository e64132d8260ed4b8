// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/UpdateDepotJob.h"

ProductManager::UpdateDepotJob::UpdateDepotJob (ProductManager& owner)
    : UpdateDepotJob (owner, std::make_unique<AutoUpdater>())
{
}

ProductManager::UpdateDepotJob::UpdateDepotJob (ProductManager& owner, std::unique_ptr<AutoUpdater> autoUpdater)
    : juce::ThreadPoolJob ("UpdateDepotJob"), manager (owner), updater (std::move (autoUpdater))
{
}

juce::ThreadPoolJob::JobStatus ProductManager::UpdateDepotJob::runJob()
{
    if (! updater->isUpdateAvailable())
        return jobHasFinished;

    manager.sendError ("Solvi Depot is out of date and will now update.");
    juce::Thread::sleep (noticeMs);
    updater->updateNow();
    manager.cancelAll (false, "stopped: Solvi Depot is updating itself");
    return jobHasFinished;
}
