// SPDX-License-Identifier: GPL-3.0-or-later
// Work the manager does without a click: updating outdated products once every family
// has had its first-run check, and fetching the single files the catalog names.
#include "products/ProductManager.h"

#include "diagnostics/Logging.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <utility>

using Solvi::log;

//==============================================================================
void ProductManager::runAutoUpdates()
{
    if (metered)
    {
        if (! std::exchange (autoUpdatesWaiting, true))
            log ("Waiting: the connection is metered; automatic updates wait", Solvi::logInfo);
        workQueue.tellSize();
        return;
    }

    if (! getFamiliesOnMissingDrives().first)
        return;

    if (! createLibraryFolders (false))
        return;

    std::vector<product::Instance*> updates;
    for (const auto id : getProductIds())
    {
        auto& product = *productSet.find (id);
        // What the stored queue holds is the person's: a paused download waits, the others are
        // continued in the queue's order, as what was asked (resumeStoredQueue), not here in
        // name order as updates.
        if (! product.inDevelopment && product.installState == outdated && storedQueue.find (id) == nullptr)
        {
            log ("Auto updating: " + product.name, Solvi::logWarning);
            updates.push_back (&product);
        }
    }

    const auto sortName = [] (const product::Instance* product)
    {
        return product->name.replaceCharacter (juce::juce_wchar (0xa0), ' ');
    };

    std::stable_sort (updates.begin(), updates.end(), [&sortName] (const auto* a, const auto* b)
                      { return sortName (a).compareNatural (sortName (b), false) < 0; });

    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    for (const auto* product : updates)
    {
        // Offline, an update waits in the stored queue for the catalog's answer after the
        // next sign-in, which resumes it.
        if (! serverReachable)
        {
            log ("Update waits for the server: " + product->name, Solvi::logInfo);
            keepInStoredQueue (*product, StoredQueue::Ask::update);
            continue;
        }

        download (product->id, false);
        automaticDownloads.insert (product->id);
    }
}

//==============================================================================
void ProductManager::addAutoDownload (const juce::String& target, const juce::String& url)
{
    autoDownloads.emplace_back (target, url);
    runAutoDownload (target, url);
}

void ProductManager::runAutoDownload (const juce::String& target, const juce::String& url)
{
    if (metered)
    {
        autoDownloadsWaiting.emplace_back (target, url);
        return;
    }

    // The download manager is a member and drops its callbacks when it is destroyed.
    downloadManager.startAsyncDownload (url, {}, [this, target] (const Solvi::DownloadManager::DownloadResult& result)
    {
        if (! result.ok)
            return;

        // A target the server names must stay inside its variable's folder; one whose
        // variable has no folder expands to nothing and fails like a missing folder.
        const auto file = resolveServerPath (target);
        const auto path = file == juce::File() ? juce::String() : file.getFullPathName();

        if (path.isEmpty() || ! Solvi::isFolderWritable (file.getParentDirectory()))
        {
            log ("Write failed: " + path + ". Folder does not exist or is not writeable.", Solvi::logError);
            return;
        }

        // Written beside the file and renamed over it, so a failed write leaves the
        // earlier copy whole.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
        bool written = false;
        {
            juce::FileOutputStream out (temporary.getFile());
            if (out.openedOk())
            {
                written = out.write (result.data.getData(), result.data.getSize());
                out.flush();
                written = written && out.getStatus().wasOk();
            }
        }

        if (! written || ! temporary.overwriteTargetFileWithTemporary())
            log ("Write failed: " + path, Solvi::logError);
    }, {}, {}, Solvi::BodyLimits::autoDownload);
}
