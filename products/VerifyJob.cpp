// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/VerifyJob.h"

#include "diagnostics/Logging.h"
#include "products/FileCheck.h"
#include "products/FileListHandoff.h"
#include "products/ProductEvents.h"
#include "products/ProductSet.h"
#include "products/WorkQueue.h"

using Solvi::log;

//==============================================================================
VerifyJob::VerifyJob (JobHost& owner, int id, bool isDeep, bool shouldRepair)
    : juce::ThreadPoolJob ("VerifyJob"), host (owner), productId (id), deep (isDeep), autoRepair (shouldRepair)
{
}

juce::ThreadPoolJob::JobStatus VerifyJob::runJob()
{
    // verify() also returns false when the file list was not applied in time, but has then
    // reported that itself; only a stop is reported here.
    if (! verify (host, productId, deep, autoRepair, [this] { return shouldExit(); }) && shouldExit())
        if (auto* product = host.getProducts().find (productId))
            host.getWorkQueue().reportFailure (productId, product->name, "not verified: the verification was stopped");

    return jobHasFinished;
}

bool VerifyJob::verify (JobHost& host, int id, bool deep, bool autoRepair, const std::function<bool()>& shouldStop)
{
    auto* found = host.getProducts().find (id);
    if (found == nullptr)
        return true;

    auto& product = *found;

    // Stopped here, the job that stops it cleans up; out of time, this one does.
    const auto listApplied = host.getFileLists().waitFor (product, shouldStop);
    if (! listApplied && shouldStop())
        return false;

    // Repairs are queued only after the verification's own queue entry is gone, or the
    // download would find the product still queued and do nothing.
    std::vector<int> repairs;

    const auto finish = [&host, &product, &repairs, id]
    {
        product.jobState = idle;
        host.verificationEnded (id, repairs);
        host.getEvents().productStateChanged (id);
    };

    if (! listApplied)
    {
        host.getWorkQueue().reportFailure (id, product.name, "not verified: the file list was not applied within "
                                                     + juce::String (host.getFileLists().getWaitLimit()) + " ms");
        finish();
        return false;
    }

    if (! isSystemCompatible (product.minWindows, systemVersion))
    {
        log (product.name + " is incompativle with your OS Version", Solvi::logError);
        product.installState = incompatible;
        product.progress = 0;
        finish();
        return true;
    }

    juce::int64 sum = 0;
    for (const auto& file : product.files)
        sum += file.size;
    const auto n = (int) product.files.size();

    if (product.totalSize == 0)
    {
        log (juce::String (id) + " is not available", Solvi::logError);
        product.installState = notAvailable;
        product.progress = 0;
        finish();
        return true;
    }

    if (deep)
    {
        product.jobState = verifying;
        host.getEvents().productStateChanged (id);
    }

    const auto result = host.getFileCheck().check (product, deep, product.installState == notInstalled, shouldStop);
    if (shouldStop())
    {
        // A check cut short says nothing about the product: its state stays as it was.
        finish();
        return false;
    }

    product.progress = sum > 0 ? (double) result.presentBytes / (double) sum : 0.0;

    const auto repairing = autoRepair && host.isAutoUpdating() && ! shouldStop();
    if (repairing)
        for (const auto requirement : product.requirements)
            if (auto* required = host.getProducts().find ((int) requirement))
                if (required->installState == outdated || required->installState == notInstalled)
                    repairs.push_back ((int) requirement);

    // The state is told once, when it is known: other threads read it meanwhile, and one
    // that saw "installed" on its way to "outdated" would take a product whose installer
    // has not run yet for a whole one.
    auto state = notInstalled;
    if (result.correctFiles > 0 || result.brokenFiles > 0)
    {
        state = installed;

        if (result.correctFiles < n || result.brokenFiles > 0 || sum != result.presentBytes)
        {
            if (sum != result.presentBytes)
                log (product.name + ": Total length incorrect: " + juce::String (result.presentBytes) + " vs " + juce::String (sum),
                     Solvi::logError);
            if (result.brokenFiles > 0)
                log (product.name + ": Files broken: " + juce::String (result.brokenFiles), Solvi::logError);

            state = outdated;
            if (repairing)
                repairs.push_back (id);
        }
    }
    product.installState = state;

    finish();
    return true;
}

