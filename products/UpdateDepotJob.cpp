// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/UpdateDepotJob.h"

#include "diagnostics/Logging.h"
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

    // An update that cannot start holds nothing up: it is said once, and the downloads
    // queued behind this job go on. The next start of the program tries again.
    if (const auto problem = updater->updateNow(); problem.isNotEmpty())
    {
        Solvi::log ("Could not start the update: " + problem, Solvi::logError);
        host.getEvents().errorReported ("Could not start the update: " + problem + ".");
        host.selfUpdateFailed();
        return jobHasFinished;
    }

    host.stopForSelfUpdate();
    return jobHasFinished;
}
