// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductManager.h"

#include "catalog/CatalogParsing.h"
#include "common/ByteFormat.h"
#include "common/ServerJson.h"
#include "diagnostics/Logging.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "platform/DesktopNotifications.h"
#include "platform/Paths.h"
#include "products/DownloadJob.h"
#include "products/InstallJobs.h"
#include "products/UpdateDepotJob.h"
#include "products/VerifyJob.h"
#include "settings/JsonFile.h"

#include <nlohmann/json.hpp>

using Solvi::log;

ProductManager::ProductManager (Solvi::ServerLogin& login, Solvi::JsonFile& settingsFile)
    : serverLogin (login), settings (settingsFile)
{
    downloadManager.setBandwidthLimit (bandwidthLimit);
    vst2Folder = Solvi::Paths::defaultVst2Folder().getFullPathName();
    userFolder = Solvi::Paths::defaultUserContentFolder().getFullPathName();
    migrateLegacyUserFolders();
    resetPathVariables();
    readLastKnownStates();
}

ProductManager::~ProductManager()
{
    // The jobs end first: a verification still running would change the states as they
    // are written.
    stopAll();
    writeLastKnownStates();
    Solvi::hideAllNotifications();
    masterReference.clear();
    cancelPendingUpdate();
}

//==============================================================================
void ProductManager::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ProductManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ProductManager::notifyListeners (const std::function<void (Listener&)>& call)
{
    listeners.call (call);
}

void ProductManager::callListeners (std::function<void (Listener&)> call)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        notifyListeners (call);
        return;
    }

    postToMessageThread ([call] (ProductManager& manager) { manager.notifyListeners (call); });
}

void ProductManager::postToMessageThread (std::function<void (ProductManager&)> work)
{
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ProductManager> (this), work = std::move (work)]
                                     {
                                         if (auto* manager = weak.get())
                                             work (*manager);
                                     });
}

void ProductManager::sendStateUpdate (int id)
{
    callListeners ([id] (Listener& l) { l.productStateChanged (id); });
}

void ProductManager::sendFileListUpdated (int id)
{
    callListeners ([id] (Listener& l) { l.fileListUpdated (id); });
}

void ProductManager::sendProgressUpdate (int id)
{
    callListeners ([id] (Listener& l) { l.productProgressChanged (id); });
}

void ProductManager::sendQueueSizeChange (int size)
{
    callListeners ([size] (Listener& l) { l.queueSizeChanged (size); });
}

void ProductManager::sendError (const juce::String& text)
{
    callListeners ([text] (Listener& l) { l.errorReported (text); });
}

void ProductManager::sendTaskState (Task task, State state, float progress)
{
    callListeners ([task, state, progress] (Listener& l) { l.taskStateChanged (task, state, progress); });
}

void ProductManager::sendMessage (const juce::String& message)
{
    // The broadcaster posts the message itself, so this is safe from any thread.
    sendActionMessage (message);
}

//==============================================================================
juce::File ProductManager::lastKnownStateFile()
{
    return Solvi::Paths::appDataFolder().getChildFile ("lastKnownState.json");
}

void ProductManager::readLastKnownStates()
{
    const auto file = lastKnownStateFile();
    if (! file.existsAsFile())
        return;

    const auto document = nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
    if (! document.is_array())
        return;

    for (const auto& element : document)
    {
        if (! element.is_object())
            continue;

        const auto number = [&element] (const char* key) -> double
        {
            const auto it = element.find (key);
            return it != element.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        const auto text = [&element] (const char* key) -> juce::String
        {
            const auto it = element.find (key);
            return it != element.end() && it->is_string() ? juce::String (it->get<std::string>()) : juce::String();
        };

        LastKnownState state;
        state.installState = (int) number ("status");
        state.progress = number ("completion");
        state.presetFolder = text ("presetFolder");
        state.sampleFolder = text ("sampleFolder");
        lastKnownStates[(int) number ("id")] = state;
    }
}

void ProductManager::writeLastKnownStates()
{
    juce::Array<juce::var> records;

    for (const auto id : productIds)
    {
        const auto& product = *products.at (id);
        auto* record = new juce::DynamicObject();
        record->setProperty ("id", product.id);
        record->setProperty ("status", product.installState.get());
        record->setProperty ("completion", product.progress.get());

        const auto firstExisting = [this, &product] (const char* extension) -> juce::String
        {
            for (const auto& file : product.files)
            {
                const auto path = expandPath (file.path);
                if (path.endsWithIgnoreCase (extension) && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                    return juce::File (path).getParentDirectory().getFullPathName();
            }
            return {};
        };

        if (const auto folder = firstExisting (".fxp"); folder.isNotEmpty())
            record->setProperty ("presetFolder", folder);
        if (const auto folder = firstExisting (".zvs"); folder.isNotEmpty())
            record->setProperty ("sampleFolder", folder);

        records.add (juce::var (record));
    }

    // No products means the catalog never arrived (no network, signed out): the states of
    // the run before are still the best knowledge, so they are kept.
    if (records.isEmpty())
        return;

    lastKnownStateFile().getParentDirectory().createDirectory();
    if (! lastKnownStateFile().replaceWithText (juce::JSON::toString (juce::var (records), true, 15)))
        log ("Write failed: " + lastKnownStateFile().getFullPathName(), Solvi::logError);
}

//==============================================================================
void ProductManager::reset()
{
    ++productSetGeneration;
    downloadManager.cancelAllDownloads();
    currentSpeed = 0;
    emptyPoolsAndQueue ("stopped: the product list was loaded again");

    autoDownloads.clear();
    families.clear();
    resetPathVariables();
    products.clear();
    productIds.clear();
    deepVerificationsAfterDownload.clear();
    notifyListeners ([] (Listener& l) { l.productsChanged(); });
    noFamilies = false;
}

void ProductManager::refreshProducts()
{
    serverLogin.serverGet (Solvi::contentServerUrl() + "/products/owned/",
                           [weak = juce::WeakReference<ProductManager> (this)] (const Solvi::DownloadManager::DownloadResult& result)
                           {
                               auto* manager = weak.get();
                               if (manager == nullptr)
                                   return;

                               manager->sendMessage ("data_loaded");
                               if (result.ok)
                                   manager->processOwnedProducts (result.data.toString());
                           });
}

void ProductManager::processOwnedProducts (const juce::String& body)
{
    const auto document = Solvi::parseServerJson (body);
    bool catalogComplete = true;

    // Jobs that walk the product set wait until it is complete (see setLibraryFolder).
    readingCatalog = true;

    if (document.is_object())
    {
        const auto member = [&document] (const char* key) -> const nlohmann::json&
        {
            static const nlohmann::json none;
            const auto it = document.find (key);
            return it != document.end() ? *it : none;
        };

        const auto& familyNames = member ("familyNames");
        const auto& categories = member ("categories");
        const auto& data = member ("data");

        // A malformed product entry ends the reading of the document there; the products
        // before it stay, and nothing after it is done.
        auto& complete = catalogComplete;

        if (member ("families").is_array())
        {
            for (const auto& key : member ("families"))
            {
                if (! complete)
                    break;

                if (! key.is_string())
                    continue;

                const auto familyKey = key.get<std::string>();
                auto name = juce::String (familyKey);
                if (familyNames.is_object() && familyNames.contains (familyKey) && familyNames[familyKey].is_string())
                    name = familyNames[familyKey].get<std::string>();

                // The names become folder and plug-in file names: a family whose key or
                // name is no plain name is left out, products and all.
                if (! product::isPlainFamilyName (juce::String (familyKey)) || ! registerFamily (name))
                {
                    log ("Family name refused: " + juce::String (familyKey) + " / " + name, Solvi::logError);
                    continue;
                }

                if (! categories.is_object() || ! categories.contains (familyKey) || ! data.is_object()
                    || ! data.contains (familyKey))
                    continue;

                for (const auto& category : categories[familyKey])
                {
                    if (! complete)
                        break;

                    if (! category.is_string() || ! data[familyKey].contains (category.get<std::string>()))
                        continue;

                    for (const auto& entry : data[familyKey][category.get<std::string>()])
                    {
                        auto instance = product::instanceFromEntry (entry);

                        if (instance == nullptr)
                        {
                            complete = false;
                            break;
                        }

                        addProduct (std::move (instance));
                    }
                }
            }
        }

        if (! complete)
            log ("Catalog reading stopped at a malformed product entry", Solvi::logError);
    }

    readingCatalog = false;
    for (const auto& family : firstRunsAfterReading)
        queueFirstRun (family);
    firstRunsAfterReading.clear();

    if (document.is_object() && catalogComplete)
    {
        const auto member = [&document] (const char* key) -> const nlohmann::json&
        {
            static const nlohmann::json none;
            const auto it = document.find (key);
            return it != document.end() ? *it : none;
        };

        if (member ("auto-downloads").is_array())
            for (const auto& element : member ("auto-downloads"))
                if (element.is_object() && element.value ("NAME", nlohmann::json()).is_string()
                    && element.value ("URL", nlohmann::json()).is_string())
                    addAutoDownload (element["NAME"].get<std::string>(), element["URL"].get<std::string>());

        createLibraryFolders (false);

        if (member ("delete-list").is_array() && ! member ("delete-list").empty())
        {
            juce::StringArray paths;
            for (const auto& path : member ("delete-list"))
                if (path.is_string())
                    paths.add (path.get<std::string>());
            generalPool.addJob (new DeleteFilesJob (*this, paths), true);
        }

        migrateOwnedContent();
        startFirstRunOrAutoUpdates();
        applyRenameList (member ("rename-list"));
    }

    noFamilies = families.isEmpty();
    notifyListeners ([] (Listener& l) { l.productsChanged(); });
}

void ProductManager::addProduct (std::unique_ptr<product::Instance> instance)
{
    // Jobs may hold the product already there: it is never replaced.
    const auto id = instance->id;
    if (products.count (id) > 0)
    {
        log ("Duplicate product id skipped: " + juce::String (id) + " (" + instance->name + ")", Solvi::logError);
        return;
    }

    productIds.add (id);

    if (const auto it = lastKnownStates.find (id); it != lastKnownStates.end())
    {
        const auto& record = it->second;
        const auto folderGone = [] (const juce::String& folder)
        {
            return folder.isNotEmpty() && ! juce::File (folder).isDirectory();
        };

        if (folderGone (record.presetFolder) || folderGone (record.sampleFolder))
        {
            instance->installState = notInstalled;
            instance->progress = 0;
        }
        else
        {
            instance->installState = record.installState;
            instance->progress = record.progress;
        }
    }

    products[id] = std::move (instance);
}

void ProductManager::stopAll()
{
    downloadManager.cancelAllDownloads();
    serverLogin.cancelRequests();
    emptyPoolsAndQueue ("stopped: all work was stopped");

    const juce::ScopedLock sl (queueLock);
    sendQueueSizeChange (0);
}

namespace
{
/** Picks the download jobs to stop and tells each why, while the pool holds its lock: a
    job looked at then cannot be finishing and deleted at the same moment. */
struct StoppedDownloads final : juce::ThreadPool::JobSelector
{
    StoppedDownloads (std::function<bool (ProductManager::DownloadJob&)> pick, juce::String why)
        : picks (std::move (pick)), reason (std::move (why))
    {
    }

    bool isJobSuitable (juce::ThreadPoolJob* job) override
    {
        auto* download = dynamic_cast<ProductManager::DownloadJob*> (job);
        if (download == nullptr || ! picks (*download))
            return false;

        download->setStopReason (reason);
        return true;
    }

    std::function<bool (ProductManager::DownloadJob&)> picks;
    juce::String reason;
};
} // namespace

void ProductManager::emptyPoolsAndQueue (const juce::String& reason)
{
    // Running jobs are interrupted; each pool waits up to 5 s for its job to end.
    StoppedDownloads downloads ([] (DownloadJob&) { return true; }, reason);
    generalPool.removeAllJobs (true, 5000);
    downloadPool.removeAllJobs (true, 5000, &downloads);
    downloadPool.removeAllJobs (true, 5000);
    installerPool.removeAllJobs (true, 5000);

    const juce::ScopedLock sl (queueLock);
    finishedNames.clear();
    queue.clear();
}

void ProductManager::quit()
{
    generalPool.addJob (new QuitJob(), true);
}

//==============================================================================
product::Instance& ProductManager::getProduct (int id)
{
    if (auto* product = findProduct (id))
        return *product;

    log ("Unknown product id: " + juce::String (id), Solvi::logError);
    return unknownProduct;
}

bool ProductManager::hasProduct (int id) const
{
    return products.find (id) != products.end();
}

product::Instance* ProductManager::findProduct (int id)
{
    const auto it = products.find (id);
    return it != products.end() ? it->second.get() : nullptr;
}

void ProductManager::fileListRequestsChanged (int) {}

void ProductManager::cachedFileListArrived (int id)
{
    if (auto* product = findProduct (id))
    {
        loadCachedFileList (*product);
        verifyProduct (id, false, false);
    }
}

//==============================================================================
void ProductManager::download (int id, bool withAllExpansions)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return;
    }

    if (product->installState != notInstalled && product->installState != outdated)
        return;

    if (getQueuePosition (id) >= 0)
        return;

    if (! checkFreeSpace (id))
        return;

    if (downloadPool.getNumJobs() == 0)
    {
        batchStartTime = juce::Time::getCurrentTime();
        transfers.reset();
        downloadPool.addJob (new UpdateDepotJob (*this), true);
    }

    downloadPool.addJob (new DownloadJob (*this, id), true);

    if (withAllExpansions)
    {
        for (const auto otherId : productIds)
        {
            const auto& other = *products.at (otherId);
            if (otherId != id && other.family == product->family && other.category == "exp" && ! other.inDevelopment
                && other.installState == notInstalled && getQueuePosition (otherId) < 0)
                download (otherId, false);
        }
    }
    else
    {
        for (const auto requirement : product->requirements)
            if (hasProduct ((int) requirement) && getQueuePosition ((int) requirement) < 0)
                download ((int) requirement, false);
    }
}

bool ProductManager::checkFreeSpace (int id)
{
    const auto& product = *products.at (id);
    const auto folder = getLibraryFolder (product.family);

    if (folder.isEmpty())
    {
        sendError ("Library folder can not be found.");
        return false;
    }

    const auto outstanding = [] (const product::Instance& p)
    {
        juce::int64 local = 0;
        for (const auto& file : p.files)
            local += file.localSize;
        return p.totalSize - local;
    };

    auto required = outstanding (product);
    for (const auto& [otherId, other] : products)
        if (other->jobState == queued || other->jobState == downloading)
            required += outstanding (*other);

    // The folder may not exist yet: ask the nearest existing parent about its volume.
    auto volume = juce::File (folder);
    while (! volume.exists() && volume.getParentDirectory() != volume)
        volume = volume.getParentDirectory();

    const auto freeBytes = volume.getBytesFreeOnVolume();
    if (required <= 0 || freeBytes >= required)
        return true;

    sendError ("Insufficent free space on content drive. " + Solvi::formatBytes (freeBytes, 1000, 1, true) + " avaliable. "
               + Solvi::formatBytes (required, 1000, 1, true) + " required.");
    return false;
}

void ProductManager::removeVerifyJobsOf (int id)
{
    for (int i = generalPool.getNumJobs(); --i >= 0;)
        if (auto* verify = dynamic_cast<VerifyJob*> (generalPool.getJob (i)); verify != nullptr && verify->getProductId() == id)
            generalPool.removeJob (verify, true, 5000);
}

void ProductManager::cancelDownload (int id, bool removeFiles, const juce::String& reason)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return;
    }

    const auto firstInstallation = removeFiles && product->jobState == downloading && product->installState == notInstalled;
    bool found = false;
    StoppedDownloads downloads ([id, firstInstallation, &found] (DownloadJob& download)
                                {
                                    if (download.getProductId() != id)
                                        return false;
                                    if (firstInstallation)
                                        download.removeFiles = true;
                                    download.cancelled = true;
                                    found = true;
                                    return true;
                                },
                                reason);
    downloadPool.removeAllJobs (true, 5000, &downloads);

    if (found)
        for (auto& file : product->files)
            file.batchMark = 0;

    removeVerifyJobsOf (id);

    const juce::ScopedLock sl (queueLock);
    if (isVerifying (id))
    {
        product->jobState = idle;
        removeQueueEntry (*product, 1);
        sendQueueSizeChange (queueSizeLocked());
    }
}

void ProductManager::cancelAll (bool removeFiles, const juce::String& reason)
{
    std::vector<QueueEntry> copy;
    {
        const juce::ScopedLock sl (queueLock);
        copy = queue;
        queue.clear();
        sendQueueSizeChange (0);
    }

    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        cancelDownload (it->product->id, removeFiles, reason);
}

void ProductManager::verifyProduct (int id, bool deep, bool autoRepair)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return;
    }

    if (product->jobState != idle)
        return;

    const auto folder = expandPath ("$" + product->family.toLowerCase() + "$");
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || ! juce::File (folder).exists())
    {
        product->installState = notInstalled;
        sendStateUpdate (id);
        return;
    }

    if (deep)
    {
        const juce::ScopedLock sl (queueLock);
        product->jobState = queued;
        queue.push_back ({ product, 1 });
        sendQueueSizeChange (queueSizeLocked());
    }

    generalPool.addJob (new VerifyJob (*this, id, deep, autoRepair), true);
}

bool ProductManager::deleteProduct (int id)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return false;
    }

    log ("Deleting product: " + product->name, Solvi::logWarning);
    if (product->installState < notInstalled || product->jobState != idle)
        return false;

    generalPool.addJob (new DeleteProductJob (*this, id), true);
    return true;
}

void ProductManager::loadCachedFileList (product::Instance& product)
{
    const auto file = Metadata::fileListCacheFile (product.id);
    if (file.existsAsFile())
        generalPool.addJob (new UpdateFileListJob (*this, product, file), true);
}

bool ProductManager::updateFileList (product::Instance& product, const juce::String& text, bool fromCache)
{
    if (text.isEmpty())
        return false;

    return updateFileList (product, std::make_shared<const nlohmann::json> (Solvi::parseServerJson (text)), fromCache);
}

bool ProductManager::updateFileList (product::Instance& product, std::shared_ptr<const nlohmann::json> document, bool fromCache)
{
    if (document == nullptr || ! document->is_object())
        return false;

    {
        const juce::ScopedLock sl (fileListLock);
        ++fileListsInFlight[product.id];
        product.fileListPending = true;
    }

    const auto id = product.id;
    postToMessageThread ([document = std::move (document), id, fromCache] (ProductManager& manager)
                         {
                             if (auto* target = manager.findProduct (id))
                                 if (! (fromCache && manager.hasDownloadEntry (*target)))
                                     manager.applyFileList (*target, *document);

                             manager.fileListHandled (id);
                         });
    return true;
}

void ProductManager::fileListHandled (int id)
{
    const juce::ScopedLock sl (fileListLock);
    auto& count = fileListsInFlight[id];
    count = juce::jmax (0, count - 1);

    if (auto* product = findProduct (id))
        product->fileListPending = count > 0;

    if (count == 0)
        fileListsInFlight.erase (id);

    fileListHandledEvent.signal();
}

bool ProductManager::hasDownloadEntry (const product::Instance& product) const
{
    const juce::ScopedLock sl (queueLock);
    return std::any_of (queue.begin(), queue.end(), [&product] (const QueueEntry& e) { return e.product == &product && e.kind == 0; });
}

bool ProductManager::waitForFileList (const product::Instance& product, const std::function<bool()>& shouldStop) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + fileListWaitMs;

    while (product.fileListPending)
    {
        if (shouldStop() || juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        // Each handled list wakes one waiter; another one looks again within 10 ms.
        fileListHandledEvent.wait (10);
    }

    return true;
}

//==============================================================================
void ProductManager::reportFailure (int id, const juce::String& name, const juce::String& reason)
{
    log (name + ": " + reason, Solvi::logError);

    const juce::ScopedLock sl (failureLock);
    failureReasons[id] = reason;
}

juce::String ProductManager::getFailureReason (int id) const
{
    const juce::ScopedLock sl (failureLock);
    const auto it = failureReasons.find (id);
    return it != failureReasons.end() ? it->second : juce::String();
}

void ProductManager::forgetFailure (int id)
{
    const juce::ScopedLock sl (failureLock);
    failureReasons.erase (id);
}

void ProductManager::applyFileList (product::Instance& product, const nlohmann::json& document)
{
    // A malformed list changes nothing: an installed product keeps the list it was
    // installed from, and with it its state.
    if (! product::applyFileList (product, document))
    {
        log ("File list of " + juce::String (product.id) + " is malformed; the earlier one is kept", Solvi::logError);
        return;
    }

    // A file list applied while a download waits marks what it must fetch in this batch.
    {
        const juce::ScopedLock sl (queueLock);
        if (product.jobState == queued || product.jobState == downloading)
            for (auto& file : product.files)
                if (! file.ok)
                {
                    file.batchMark = batchNumber;
                    file.downloaded = 0;
                }
    }

    sendFileListUpdated (product.id);
}

//==============================================================================
void ProductManager::removeQueueEntry (product::Instance& product, int kind)
{
    const juce::ScopedLock sl (queueLock);
    queue.erase (std::remove_if (queue.begin(), queue.end(),
                                 [&product, kind] (const QueueEntry& e) { return e.product == &product && e.kind == kind; }),
                 queue.end());
}

void ProductManager::downloadEnded (int id, bool cancelled, bool removeFiles)
{
    auto* product = findProduct (id);
    if (product == nullptr)
        return;

    const juce::ScopedLock sl (queueLock);
    removeQueueEntry (*product, 0);
    product->jobState = idle;

    if (cancelled)
    {
        sendMessage ("flash:cancel:" + juce::String (id));
        if (removeFiles)
            deleteProduct (id);
    }
    else
    {
        sendMessage ("flash:finished:" + juce::String (id));
        finishedNames.add (product->name);
        notifications->send ("com.solvi." + product->family.toLowerCase() + ".new_content");
    }

    sendStateUpdate (id);
    sendQueueSizeChange (queueSizeLocked());
    triggerAsyncUpdate();
    currentSpeed = 0;

    // A plug-in's state comes from the verification its installer posts; an installer
    // that ended before this download did found the product busy, so verify it now, as
    // deeply as it asked.
    const auto deep = deepVerificationsAfterDownload.erase (id) > 0;
    if (deep || (! cancelled && product->category == "main"))
        verifyProduct (id, deep, false);
}

void ProductManager::verifyDeeplyWhenIdle (int id)
{
    const auto* product = findProduct (id);
    if (product != nullptr && product->jobState == downloading)
        deepVerificationsAfterDownload.insert (id);
    else
        verifyProduct (id, true, false);
}

juce::String ProductManager::completionText (const juce::StringArray& names)
{
    const auto n = names.size();
    if (n == 0)
        return {};
    if (n == 1)
        return names[0] + " has completed downloading.";
    if (n == 2)
        return names[0] + " and " + names[1] + " have completed downloading.";
    if (n == 3)
        return names[0] + ", " + names[1] + " and 1 other have completed downloading.";
    return names[0] + ", " + names[1] + " and " + juce::String (n - 2) + " others have completed downloading.";
}

void ProductManager::handleAsyncUpdate()
{
    const juce::ScopedLock sl (queueLock);
    if (! queue.empty())
        return;

    if (showNotifications)
        if (const auto text = completionText (finishedNames); text.isNotEmpty())
            Solvi::showNotification ("Solvi Depot", "Download Complete", text);

    if (! finishedNames.isEmpty())
    {
        finishedNames.clear();
        ++batchNumber;
    }
}

//==============================================================================
int ProductManager::getQueueSize() const
{
    const juce::ScopedLock sl (queueLock);
    return queueSizeLocked();
}

int ProductManager::getQueuePosition (int id) const
{
    const juce::ScopedLock sl (queueLock);
    for (size_t i = 0; i < queue.size(); ++i)
        if (queue[i].product->id == id)
            return (int) i;
    return -1;
}

bool ProductManager::isVerifying (int id) const
{
    const juce::ScopedLock sl (queueLock);
    return std::any_of (queue.begin(), queue.end(), [id] (const QueueEntry& e) { return e.product->id == id && e.kind == 1; });
}

bool ProductManager::hasWaitingDownloads() const
{
    const juce::ScopedLock sl (queueLock);
    return std::any_of (queue.begin(), queue.end(), [] (const QueueEntry& e) { return e.kind == 0; });
}

bool ProductManager::hasNoJobs() const
{
    return generalPool.getNumJobs() == 0 && downloadPool.getNumJobs() == 0 && installerPool.getNumJobs() == 0;
}

bool ProductManager::hasWaitingInstallers() const
{
    const juce::ScopedLock sl (queueLock);
    return std::any_of (queue.begin(), queue.end(), [] (const QueueEntry& e)
                        {
                            return e.kind == 0
                                   && std::any_of (e.product->files.begin(), e.product->files.end(),
                                                   [] (const auto& f) { return isInstaller (f.path); });
                        });
}

namespace
{
template <typename Value, typename Function>
Value sumOverBatch (const std::unordered_map<int, std::unique_ptr<product::Instance>>& products, int batch, Function f)
{
    Value total = 0;
    for (const auto& [id, product] : products)
        for (const auto& file : product->files)
            if (file.batchMark == batch)
                total += f (file);
    return total;
}
} // namespace

juce::int64 ProductManager::getBatchTotalBytes() const
{
    const juce::ScopedLock sl (queueLock);
    return sumOverBatch<juce::int64> (products, batchNumber, [] (const auto& f) { return f.size; });
}

juce::int64 ProductManager::getBatchDoneBytes() const
{
    const juce::ScopedLock sl (queueLock);
    return sumOverBatch<juce::int64> (products, batchNumber, [] (const auto& f) { return f.downloaded; });
}

int ProductManager::getBatchFileCount() const
{
    const juce::ScopedLock sl (queueLock);
    return sumOverBatch<int> (products, batchNumber, [] (const auto&) { return 1; });
}

int ProductManager::getBatchFilesDone() const
{
    const juce::ScopedLock sl (queueLock);
    return sumOverBatch<int> (products, batchNumber, [] (const auto& f) { return f.downloaded == f.size ? 1 : 0; });
}

juce::int64 ProductManager::getDownloadedBytes() const
{
    const juce::ScopedLock sl (listenerLock);
    return downloadedBytes;
}

juce::int64 ProductManager::getFamilyInstalledBytes (const juce::String& family) const
{
    juce::int64 total = 0;
    for (const auto& [id, product] : products)
        if (product->family.equalsIgnoreCase (family))
            total += (juce::int64) ((double) product->totalSize * product->progress);
    return total;
}

bool ProductManager::canUninstall (int id) const
{
    const auto it = products.find (id);
    if (it == products.end())
        return false;

    const auto isPresent = [] (int state) { return state == installed || state == outdated; };
    if (! isPresent (it->second->installState))
        return false;

    for (const auto parent : it->second->parents)
        if (const auto p = products.find ((int) parent); p != products.end() && isPresent (p->second->installState))
            return false;

    return true;
}

std::pair<int, juce::int64> ProductManager::getMissingExpansions (int id) const
{
    std::pair<int, juce::int64> result { 0, 0 };
    const auto it = products.find (id);
    if (it == products.end())
        return result;

    for (const auto& [otherId, other] : products)
        if (otherId != id && other->family == it->second->family && other->category == "exp" && ! other->inDevelopment
            && other->installState == notInstalled && getQueuePosition (otherId) < 0)
        {
            ++result.first;
            result.second += other->totalSize;
        }

    return result;
}

//==============================================================================
void ProductManager::updateProgress (product::Instance& product)
{
    const auto n = (int) product.files.size();
    juce::int64 total = 0, done = 0;
    int complete = 0;

    for (const auto& file : product.files)
    {
        total += file.size;
        done += file.downloaded;
        complete += file.downloaded == file.size ? 1 : 0;
    }

    if (done > product.lastSummedBytes)
    {
        const juce::ScopedLock sl (listenerLock);
        downloadedBytes += done - product.lastSummedBytes;
    }
    product.lastSummedBytes = done;

    const auto bytesFraction = n > 0 && total > 0 ? juce::jmin (1.0, (double) done / (double) total) : 0.0;
    const auto filesFraction = n > 0 ? juce::jmin (1.0, (double) complete / (double) n) : 0.0;
    const auto now = juce::Time::currentTimeMillis();

    if (bytesFraction >= 0.999
        || (bytesFraction - product.progress >= 0.001 && now - product.lastProgressTime >= 50))
    {
        product.lastProgressTime = now;
        product.progress = bytesFraction;
        product.fileFraction = filesFraction;
        sendProgressUpdate (product.id);
    }
}

void ProductManager::updateVerifyProgress (product::Instance& product, double fraction)
{
    const auto now = juce::Time::currentTimeMillis();
    if (fraction >= 0.999 || (fraction - product.verifyProgress >= 0.001 && now - product.lastProgressTime >= 50))
    {
        product.lastProgressTime = now;
        product.verifyProgress = fraction;
        sendProgressUpdate (product.id);
    }
}

void ProductManager::setContentDamaged (int id, const juce::String& path, bool damaged)
{
    const juce::ScopedLock sl (damagedLock);
    if (damaged)
        damagedFiles[id].insert (path);
    else if (const auto it = damagedFiles.find (id); it != damagedFiles.end())
        it->second.erase (path);
}

bool ProductManager::isContentDamaged (int id, const juce::String& path) const
{
    const juce::ScopedLock sl (damagedLock);
    const auto it = damagedFiles.find (id);
    return it != damagedFiles.end() && it->second.count (path) > 0;
}

//==============================================================================
juce::String ProductManager::displayName (const product::Instance& product)
{
    return product.name.trimCharactersAtEnd ("0123456789") + " " + product.version;
}

juce::StringArray ProductManager::installerArguments (int productId, const juce::String& folder)
{
    juce::StringArray arguments { "/verysilent", "/sp-" };
    if (productId != standaloneAppId)
        arguments.add ("/DIR=" + folder.quoted());
    return arguments;
}
