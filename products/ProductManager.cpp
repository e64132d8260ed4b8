// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductManager.h"

#include "catalog/CatalogParsing.h"
#include "common/ServerJson.h"
#include "diagnostics/Logging.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "modules/Network/SignedDocuments.h"
#include "platform/DesktopNotifications.h"
#include "platform/Paths.h"
#include "platform/VolumeProbe.h"
#include "products/DownloadJob.h"
#include "products/InstallJobs.h"
#include "products/StoredCatalog.h"
#include "products/UpdateDepotJob.h"
#include "products/VerifyJob.h"
#include "settings/JsonFile.h"

#include <nlohmann/json.hpp>

using Solvi::log;

// Keeps the product set in step with the server's catalog and turns requests on products into jobs
// of the work queue. A catalog, stored or just answered, is read by processOwnedProducts, which
// fills the set and, for an answer only, starts the work that follows from it. Jobs report their
// ends through methods that post to the message thread, where states, the stored queue and the
// listeners are brought up to date. The stored queue outlives the jobs, so stopping a download and
// cancelling it are different things: only cancelling takes its entry away.
ProductManager::ProductManager (Solvi::ServerLogin& login, Solvi::JsonFile& settingsFile)
    : serverLogin (login), settings (settingsFile)
{
    downloadManager.setBandwidthLimit (workQueue.getBandwidthLimit());
    migrations.migrateLegacyUserFolders();
    productSet.readLastKnownStates();
    mountWatcher = std::make_unique<Solvi::MountTableWatcher> (
        [this] { postToMessageThread ([] (ProductManager& manager) { manager.libraryDrivesChanged(); }); });
}

ProductManager::~ProductManager()
{
    // Nothing is posted from its thread once the weak references are cleared below.
    mountWatcher.reset();

    // The jobs end first: a verification still running would change the states as they
    // are written.
    stopAll();
    // The states are written while the path variables can still be expanded, which needs the
    // folders member.
    productSet.writeLastKnownStates ([this] (const juce::String& path) { return folders.expandPath (path); });
    Solvi::hideAllNotifications();
    // Ends that the stopped jobs posted may still be waiting as messages; with the references
    // cleared they find no manager and do nothing.
    masterReference.clear();
    // An update triggered earlier would otherwise call handleAsyncUpdate on a destroyed object.
    cancelPendingUpdate();
}

//==============================================================================
void ProductManager::postToMessageThread (std::function<void (ProductManager&)> work)
{
    // The work may run after the product set was replaced, so callers pass ids and look the
    // product up again instead of capturing a reference to it.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ProductManager> (this), work = std::move (work)]
                                     {
                                         if (auto* manager = weak.get())
                                             work (*manager);
                                     });
}

//==============================================================================
void ProductManager::reset()
{
    // Makes automatic updates that were posted for the earlier set recognisable as stale (see
    // runAutoUpdatesOf).
    ++productSetGeneration;
    downloadManager.cancelAllDownloads();
    workQueue.setCurrentSpeed (0);
    // The jobs must be gone before the set is cleared below, since some of them, such as the file
    // list jobs, were given a reference to a product.
    emptyPoolsAndQueue ("stopped: the product list was loaded again");

    autoDownloads.clear();
    folders.resetPathVariables();
    productSet.clear();
    // From here on the set no longer shows a stored catalog, so the next answer has nothing to
    // replace.
    storedCatalogAccount.clear();
    deepVerificationsAfterDownload.clear();
    events.productsChanged();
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

                               // A catalog the pinned keys refuse changes nothing: the products
                               // shown, stored and queued stay as they were.
                               manager->catalogRefusal.clear();
                               if (result.ok)
                               {
                                   // The verdict is reached on the raw bytes of the answer, before
                                   // they are parsed. An empty refusal means the document was
                                   // accepted.
                                   const auto verdict = Solvi::checkSignedDocument (
                                       "the catalog", "catalog",
                                       { static_cast<const char*> (result.data.getData()), result.data.getSize() },
                                       result.responseHeaders.getValue (Solvi::Signing::headerName, {}),
                                       manager->serverLogin.getUsername());
                                   manager->catalogRefusal = verdict.refusal;
                               }

                               // Sent for a refused and a failed answer too, so whoever waits for
                               // the request to end is not left waiting.
                               manager->events.catalogAnswered();
                               if (result.ok && manager->catalogRefusal.isNotEmpty())
                                   manager->events.errorReported (manager->catalogRefusal);
                               else if (result.ok)
                                   manager->replaceWithAnswer (result.data.toString());
                               else
                                   log ("Catalog not answered: " + (result.error.isNotEmpty() ? result.error : "HTTP " + juce::String (result.httpCode))
                                            + (manager->storedCatalogAccount.isNotEmpty() ? "; the stored one stays" : ""),
                                        Solvi::logError);
                           });
}

// The signers are looked up for the account logged in now; an id without an entry gives an empty
// text.
juce::String ProductManager::getFileListSigner (int id) const
{
    const auto signers = Solvi::fileListSigners (serverLogin.getUsername());
    const auto it = signers.find (id);
    return it != signers.end() ? it->second : juce::String();
}

void ProductManager::replaceWithAnswer (const juce::String& body)
{
    // The covers of the stored catalog stay on the cards until the icons are read again,
    // so that the answer does not blank every card in view for a moment.
    struct Cover
    {
        juce::String logo;
        std::array<juce::Image, 6> images;
        product::Instance::RestingCover restingCover;
    };
    std::map<int, Cover> covers;
    // Only a stored catalog on show is taken down here. Without one there are no covers to carry
    // over, and the answer is read into the set as it stands.
    if (storedCatalogAccount.isNotEmpty())
    {
        for (const auto id : productSet.getIds())
            if (const auto& product = productSet.get (id); product.iconLoaded)
                covers[id] = { product.logo, product.images, product.restingCover };
        reset();
    }

    const auto account = serverLogin.getUsername();
    const auto complete = processOwnedProducts (body);

    // A cover goes back only to a product that still names the same logo and has not loaded an
    // icon of its own meanwhile; a changed logo means the old picture is out of date.
    for (auto& [id, cover] : covers)
        if (auto* product = productSet.find (id); product != nullptr && product->logo == cover.logo && ! product->iconLoaded)
        {
            product->images = std::move (cover.images);
            product->restingCover = std::move (cover.restingCover);
            product->iconLoaded = true;
        }

    log ("Catalog answered: " + juce::String (productSet.getIds().size()) + " products" + (complete ? "" : ", incomplete"), Solvi::logInfo);
    // An answer that was read only in part is shown but not stored, so it cannot replace a
    // complete catalog on disk.
    if (complete && ! StoredCatalog::store (account, body))
        log ("Write failed: " + StoredCatalog::file().getFullPathName(), Solvi::logError);
}

bool ProductManager::showStoredCatalog (const juce::String& account)
{
    const auto document = StoredCatalog::load (account);
    if (! document.has_value())
        return false;

    // While this is set, processOwnedProducts fills the set but starts no automatic downloads,
    // deletions, migrations or first runs.
    readingStoredCatalog = true;
    const auto complete = processOwnedProducts (*document);
    readingStoredCatalog = false;
    // Marks the set as coming from the store, which makes replaceWithAnswer clear it before the
    // server's answer is read. It is set for an incomplete reading too, since its products are on
    // show all the same.
    storedCatalogAccount = account;
    log ("Stored catalog shown: " + juce::String (productSet.getIds().size()) + " products" + (complete ? "" : ", incomplete"), Solvi::logInfo);
    return true;
}

// Returns true only for a JSON object whose product entries could all be read. Families and
// categories that are merely skipped do not make it false.
bool ProductManager::processOwnedProducts (const juce::String& body)
{
    const auto document = Solvi::parseServerJson (body);
    bool catalogComplete = true;

    // Jobs that walk the product set wait until it is complete (see setLibraryFolder).
    readingCatalog = true;
    // Whether each library's drive is there is asked again for every reading.
    awayLibraries.clear();

    if (document.is_object())
    {
        // A missing key gives a null value, so the type tests below fail quietly: without
        // "families", is_array() is false and the loop is skipped.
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
                // The key serves as the name unless "familyNames" holds a text for it.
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

                // The family is registered by now, so one without categories or data still
                // appears, with no products.
                if (! categories.is_object() || ! categories.contains (familyKey) || ! data.is_object()
                    || ! data.contains (familyKey))
                    continue;

                for (const auto& category : categories[familyKey])
                {
                    if (! complete)
                        break;

                    // The category list sets the order in which products are read; a category
                    // named there without data is passed over.
                    if (! category.is_string() || ! data[familyKey].contains (category.get<std::string>()))
                        continue;

                    for (const auto& entry : data[familyKey][category.get<std::string>()])
                    {
                        auto instance = product::instanceFromEntry (entry);

                        if (instance == nullptr)
                        {
                            // The break leaves only the innermost loop. The tests of this flag at
                            // the head of the two outer loops end those as well.
                            complete = false;
                            break;
                        }

                        // Asked before the instance is moved into the set, because its family
                        // cannot be read from it afterwards.
                        const auto away = isLibraryAway (instance->family);
                        productSet.add (std::move (instance), away);
                    }
                }
            }
        }

        if (! complete)
            log ("Catalog reading stopped at a malformed product entry", Solvi::logError);
    }

    // Lowered before the first runs are queued, since work that walks the set is held back while
    // it is up.
    readingCatalog = false;
    // The first runs a stored catalog asks for wait for the answer, which reads it again.
    if (! readingStoredCatalog)
    {
        for (const auto& family : firstRunsAfterReading)
            queueFirstRun (family);
        firstRunsAfterReading.clear();
    }

    // A stored catalog only shows what was there: the work an answer starts waits for one.
    if (document.is_object() && catalogComplete && ! readingStoredCatalog)
    {
        const auto member = [&document] (const char* key) -> const nlohmann::json&
        {
            static const nlohmann::json none;
            const auto it = document.find (key);
            return it != document.end() ? *it : none;
        };

        // An element without both NAME and URL as texts is skipped; the rest of the list is still
        // used.
        if (member ("auto-downloads").is_array())
            for (const auto& element : member ("auto-downloads"))
                if (element.is_object() && element.value ("NAME", nlohmann::json()).is_string()
                    && element.value ("URL", nlohmann::json()).is_string())
                    addAutoDownload (element["NAME"].get<std::string>(), element["URL"].get<std::string>());

        for (const auto& family : getFamilies())
            recordLibraryDrive (family);
        createLibraryFolders (false);

        if (member ("delete-list").is_array() && ! member ("delete-list").empty())
        {
            juce::StringArray paths;
            for (const auto& path : member ("delete-list"))
                if (path.is_string())
                    paths.add (path.get<std::string>());
            workQueue.addGeneralJob (new DeleteFilesJob (*this, paths));
        }

        migrations.migrateOwnedContent();
        startFirstRunOrAutoUpdates();
        migrations.applyRenameList (member ("rename-list"));
    }

    noFamilies = productSet.getFamilies().isEmpty();
    // Loaded once the products are in the set and before productsChanged, so the screens that
    // answer that event already find the paused downloads marked.
    storedQueue.load (serverLogin.getUsername());
    showPausedStates();
    events.productsChanged();

    // Like the other work an answer starts, the queue an earlier run left waits for one.
    if (resumesStoredQueue && ! readingStoredCatalog)
        postToMessageThread ([] (ProductManager& manager) { manager.continueStoredQueue(); });
    // False for a document that is no JSON object, which keeps replaceWithAnswer from storing it.
    return document.is_object() && catalogComplete;
}

void ProductManager::stopAll()
{
    // Transfers and requests are cancelled ahead of the jobs, so a job waiting on one can end
    // instead of sitting it out.
    downloadManager.cancelAllDownloads();
    serverLogin.cancelRequests();
    emptyPoolsAndQueue ("stopped: all work was stopped");
    workQueue.tellSize();
}

namespace
{
/** Picks the download jobs to stop and tells each why, while the pool holds its lock: a
    job looked at then cannot be finishing and deleted at the same moment. */
struct StoppedDownloads final : juce::ThreadPool::JobSelector
{
    StoppedDownloads (std::function<bool (DownloadJob&)> pick, juce::String why)
        : picks (std::move (pick)), reason (std::move (why))
    {
    }

    bool isJobSuitable (juce::ThreadPoolJob* job) override
    {
        // Jobs of other types give null here and are not picked.
        auto* download = dynamic_cast<DownloadJob*> (job);
        if (download == nullptr || ! picks (*download))
            return false;

        // The reason has to be in place before true is returned, because the pool then tells a
        // running job to exit, or removes a waiting one.
        download->setStopReason (reason);
        return true;
    }

    std::function<bool (DownloadJob&)> picks;
    juce::String reason;
};
} // namespace

void ProductManager::emptyPoolsAndQueue (const juce::String& reason)
{
    StoppedDownloads downloads ([] (DownloadJob&) { return true; }, reason);
    workQueue.stopAllJobs (downloads);
}

void ProductManager::quit()
{
    workQueue.addGeneralJob (new QuitJob());
}

//==============================================================================
void ProductManager::fileListRequestsChanged (int) {}

// Reading the list is queued ahead of the check, which is shallow and repairs nothing. An id that
// has left the set is ignored.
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

    // An installed product is left alone, as is one in any other state; only a first installation
    // and an update go on.
    if (product->installState != notInstalled && product->installState != outdated)
        return;

    if (getQueuePosition (id) >= 0)
        return;

    if (! checkFreeSpace (id))
        return;

    // Outside the download window a download only takes its place in the stored queue,
    // which the window's start continues. A product with its expansions or requirements
    // is one change of the stored queue.
    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    // The order of the tests matters: startBatchIfIdle opens the batch as well as answering, so it
    // must run even when the self-update is known to be broken. The self-update job is added ahead
    // of the batch's first product.
    if (! outsideWindow && workQueue.startBatchIfIdle() && ! selfUpdateBroken)
        workQueue.addDownloadJob (new UpdateDepotJob (*this));

    // After the check above only two states are left, so anything but notInstalled is an update.
    keepInStoredQueue (*product, product->installState == notInstalled ? StoredQueue::Ask::install : StoredQueue::Ask::update);
    if (outsideWindow)
    {
        log ("Waiting for the download window (" + windowText + "): " + product->name, Solvi::logInfo);
        if (std::find (heldByWindow.begin(), heldByWindow.end(), id) == heldByWindow.end())
            heldByWindow.push_back (id);
        // No job exists that would report this change later, so the listeners are told here.
        events.productStateChanged (id);
        workQueue.tellSize();
    }
    else
    {
        // The cookie and the username are read together as the job is made, so it starts with one
        // consistent login.
        workQueue.addDownloadJob (new DownloadJob (*this, id, serverLogin.getCookieHeader(), serverLogin.getUsername()));
    }

    // With all expansions asked for, the product's own requirements are not followed, but those of
    // the expansions are, because each is asked for with false. An outdated expansion is not
    // updated here; only missing ones are fetched.
    if (withAllExpansions)
    {
        for (const auto otherId : productSet.getIds())
        {
            const auto& other = *productSet.find (otherId);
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

void ProductManager::removeVerifyJobsOf (int id)
{
    // Counts down, since removing a job shifts those behind it. A job that ended meanwhile may
    // leave a null, which the cast passes on and the test skips.
    for (int i = workQueue.getGeneralJobCount(); --i >= 0;)
        if (auto* verify = dynamic_cast<VerifyJob*> (workQueue.getGeneralJob (i)); verify != nullptr && verify->getProductId() == id)
            workQueue.removeGeneralJob (verify);
}

void ProductManager::cancelDownload (int id, bool removeFiles, const juce::String& reason)
{
    // Read before the entry is removed below, as afterwards the product would no longer count as
    // held.
    const auto held = isHeld (id);
    stopDownload (id, removeFiles, reason);
    storedQueue.remove (id);
    automaticDownloads.erase (id);
    if (held)
        tellHeldChanged (id);
}

// A held download has no job whose end would announce the change, so this does it.
void ProductManager::tellHeldChanged (int id)
{
    events.productStateChanged (id);
    workQueue.tellSize();
}

// Stops the work on a product but leaves its entry in the stored queue, so that it can go on
// later; cancelDownload removes the entry as well.
void ProductManager::stopDownload (int id, bool removeFiles, const juce::String& reason)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return;
    }

    // Files are removed only for a first installation that is already loading. Stopping an update
    // must not delete the version that is installed.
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
    workQueue.removeDownloadJobs (&downloads);

    // Takes the files out of the current batch, in which applyFileList had marked them with the
    // batch's number.
    if (found)
        for (auto& file : product->files)
            file.batchMark = 0;

    removeVerifyJobsOf (id);

    const juce::ScopedLock sl (workQueue.getLock());
    // Only a verification is ended here. A stopped download keeps its state until endDownload
    // handles the end it posts, so the product is not treated as idle too early.
    if (isVerifying (id))
    {
        product->jobState = idle;
        workQueue.remove (*product, WorkQueue::Work::verification);
        workQueue.tellSize();
    }
}

bool ProductManager::moveInQueue (int id, int position)
{
    if (! storedQueue.move (id, position))
        return false;

    // The index starts at 0 and the place shown at 1: the first of five entries is logged as
    // "place 1 of 5".
    log ("Moved in the queue: " + storedQueue.find (id)->name + " to place " + juce::String (storedQueue.indexOf (id) + 1) + " of "
             + juce::String ((int) storedQueue.getEntries().size()),
         Solvi::logInfo);

    // The pool starts its jobs in the order they came: the waiting ones go, and come again
    // in the new order once their ends (posted as they go) have been handled.
    bool removed = false;
    StoppedDownloads waiting ([this, &removed] (DownloadJob& download)
                              {
                                  // A running download keeps going, whatever its new place. A job
                                  // without a stored entry stays too, since nothing would bring it
                                  // back.
                                  if (download.isRunning() || storedQueue.find (download.getProductId()) == nullptr)
                                      return false;
                                  download.cancelled = true;
                                  removed = true;
                                  return true;
                              },
                              "waiting for its new place in the queue");
    workQueue.removeDownloadJobs (&waiting);

    if (removed)
        postToMessageThread ([] (ProductManager& manager) { manager.resumeStoredQueue(); });
    else if (getQueuePosition (id) < 0)
        tellHeldChanged (id);
    return true;
}

void ProductManager::cancelAll (bool removeFiles, const juce::String& reason)
{
    const StoredQueue::DeferredWrites oneWrite (storedQueue);
    const auto ids = workQueue.takeAll();
    // Goes from the last id to the first: stopping the front first would free a thread for a
    // waiting download that is about to be cancelled itself.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        cancelDownload (*it, removeFiles, reason);
}

void ProductManager::verifyProduct (int id, bool deep, bool autoRepair)
{
    auto* product = findProduct (id);
    if (product == nullptr)
    {
        log ("Invalid product id: " + juce::String (id), Solvi::logError);
        return;
    }

    // A busy product is passed over without an event. A check that must not be lost goes through
    // verifyDeeplyWhenIdle.
    if (product->jobState != idle)
        return;

    // Nothing is learnt of a library whose drive is away: its products stay as they were,
    // which is the check's answer, told as any other.
    if (isLibraryAway (product->family))
    {
        events.productStateChanged (id);
        return;
    }

    // A library on a drive that does not answer counts as absent: this runs on the message
    // thread.
    const auto folder = expandPath ("$" + product->family.toLowerCase() + "$");
    // A path variable that could not be expanded, such as "$zorvan$", is no absolute path; it
    // becomes an empty file and counts as a missing library.
    const juce::File library (juce::File::isAbsolutePath (folder) ? folder : juce::String());
    // The probe gets its own copy of the file, as it may still be running after the wait is over.
    // No answer in time gives an empty result, read as false.
    if (library == juce::File() || ! Solvi::probeWithin<bool> (library, [library] { return library.exists(); }).value_or (false))
    {
        product->installState = notInstalled;
        events.productStateChanged (id);
        return;
    }

    // Only a deep check takes a place in the queue and makes the product busy; a shallow one
    // leaves its state idle.
    if (deep)
    {
        const juce::ScopedLock sl (workQueue.getLock());
        product->jobState = queued;
        workQueue.add (*product, WorkQueue::Work::verification);
    }

    workQueue.addGeneralJob (new VerifyJob (*this, id, deep, autoRepair));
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
    // The comparison depends on the order of the install states: those below notInstalled are
    // refused. Callers ending a download must set the job state to idle first, as endDownload
    // does.
    if (product->installState < notInstalled || product->jobState != idle)
        return false;

    workQueue.addGeneralJob (new DeleteProductJob (*this, id));
    // True means that the deletion was queued, not that the files are gone.
    return true;
}

void ProductManager::loadCachedFileList (product::Instance& product)
{
    const auto file = Metadata::fileListCacheFile (product.id);
    // The job is given the product itself and not its id, so it has to be stopped before the set
    // is cleared.
    if (file.existsAsFile())
        workQueue.addGeneralJob (new UpdateFileListJob (*this, product, file));
}

bool ProductManager::updateFileList (product::Instance& product, const juce::String& text, bool fromCache)
{
    if (text.isEmpty())
        return false;

    return handOverFileList (product, product::readFileList (text.toRawUTF8(), text.getNumBytesAsUTF8()), fromCache);
}

// Lets the list be parsed on any thread and changes the product on the message thread only. True
// says the list was handed over; whether it was applied is decided when the message runs.
bool ProductManager::handOverFileList (product::Instance& product, std::optional<product::FileList> list, bool fromCache)
{
    // A malformed list changes nothing: an installed product keeps the list it was
    // installed from, and with it its state.
    if (! list)
    {
        log ("File list of " + juce::String (product.id) + " is malformed; the earlier one is kept", Solvi::logError);
        return false;
    }

    // Paired with handled below, which is reached whether the list was applied, passed over or its
    // product has gone. A new early return between the two would leave the pair open.
    fileLists.sent (product);

    const auto id = product.id;
    // Shared so that the posted function can be copied without copying the list.
    auto shared = std::make_shared<product::FileList> (std::move (*list));
    postToMessageThread ([shared, id, fromCache] (ProductManager& manager)
                         {
                             if (auto* target = manager.findProduct (id))
                                 if (! (fromCache && manager.workQueue.contains (*target, WorkQueue::Work::download)))
                                     manager.applyFileList (*target, std::move (*shared));

                             manager.fileLists.handled (id, manager.findProduct (id));
                         });
    return true;
}

void ProductManager::applyFileList (product::Instance& product, product::FileList&& list)
{
    product::applyFileList (product, std::move (list));

    // A file list applied while a download waits marks what it must fetch in this batch.
    {
        const juce::ScopedLock sl (workQueue.getLock());
        if (product.jobState == queued || product.jobState == downloading)
            for (auto& file : product.files)
                if (! file.ok)
                {
                    // Files that are already in order get no mark and so are not counted as part
                    // of this batch.
                    file.batchMark = workQueue.getBatchNumber();
                    file.downloaded = 0;
                }
    }

    // Told after the lock is released, because on the message thread the listeners run inside this
    // call.
    events.fileListUpdated (product.id);
}

//==============================================================================
void ProductManager::downloadEnded (int id, bool cancelled, bool removeFiles)
{
    postToMessageThread ([id, cancelled, removeFiles] (ProductManager& manager) { manager.endDownload (id, cancelled, removeFiles); });
}

void ProductManager::endDownload (int id, bool cancelled, bool removeFiles)
{
    auto* product = findProduct (id);
    if (product == nullptr)
        return;

    // A download stopped on a metered link stays one that no click asked for.
    if (! cancelled)
        automaticDownloads.erase (id);
    // Held to the end of the method. verifyProduct may take it again further down, which works
    // because a JUCE critical section can be entered repeatedly by the same thread.
    const juce::ScopedLock sl (workQueue.getLock());
    workQueue.remove (*product, WorkQueue::Work::download);
    // Must come before deleteProduct and verifyProduct below, which both turn away a product that
    // is not idle.
    product->jobState = idle;

    if (cancelled)
    {
        events.downloadCancelled (id, workQueue.getFailureReason (id));
        if (removeFiles)
            deleteProduct (id);
    }
    else
    {
        // Only a completed download is finished in the stored queue. One that was stopped keeps
        // its entry, unless cancelDownload has already removed it.
        storedQueue.finish (id, product->name);
        events.downloadFinished (id);
        workQueue.addFinished (product->name);
        pluginChecks.announceNewContent (product->family);
    }

    events.productStateChanged (id);
    workQueue.tellSize();
    // Several ends in quick succession lead to a single handleAsyncUpdate, which checks whether
    // the batch is over.
    triggerAsyncUpdate();
    workQueue.setCurrentSpeed (0);

    // A plug-in's state comes from the verification its installer posts; an installer
    // that ended before this download did found the product busy, so verify it now, as
    // deeply as it asked.
    const auto deep = deepVerificationsAfterDownload.erase (id) > 0;
    if (deep || (! cancelled && product->category == "main"))
        verifyProduct (id, deep, false);

    endSetAsideOnceEmpty();
}

void ProductManager::verifyDeeplyWhenIdle (int id)
{
    const auto* product = findProduct (id);
    // While a download runs, the request is parked for endDownload to pick up. The ids form a set,
    // so asking twice still gives one check.
    if (product != nullptr && product->jobState == downloading)
        deepVerificationsAfterDownload.insert (id);
    else
        verifyProduct (id, true, false);
}

//==============================================================================
void ProductManager::downloadFailed (int id)
{
    postToMessageThread ([id] (ProductManager& manager)
                         {
                             // Cancelling also drops the stored entry, so a failed download is not
                             // started again by a later run.
                             manager.cancelDownload (id, false);
                             manager.events.downloadFailed (id, manager.getFailureReason (id));
                         });
}

void ProductManager::stopDownloads (std::vector<int> ids, const juce::String& reason)
{
    postToMessageThread ([ids = std::move (ids), reason] (ProductManager& manager)
                         {
                             // All removals become one write of the stored queue, made when this
                             // goes out of scope.
                             const StoredQueue::DeferredWrites oneWrite (manager.storedQueue);
                             for (auto it = ids.rbegin(); it != ids.rend(); ++it)
                                 manager.cancelDownload (*it, false, reason);
                         });
}

void ProductManager::verificationEnded (int id, std::vector<int> repairs)
{
    postToMessageThread ([id, repairs = std::move (repairs)] (ProductManager& manager)
                         {
                             if (auto* product = manager.findProduct (id))
                             {
                                 manager.workQueue.remove (*product, WorkQueue::Work::verification);
                                 manager.workQueue.tellSize();
                             }
                             // Each product is looked up again by id, since the set may have
                             // changed while the verification ran.
                             for (const auto repair : repairs)
                             {
                                 // Without the server the repair is only noted in the stored
                                 // queue, and no job is made that would fail at once.
                                 if (auto* product = manager.findProduct (repair); product != nullptr && ! manager.serverReachable)
                                 {
                                     log ("Repair waits for the server: " + product->name, Solvi::logInfo);
                                     manager.keepInStoredQueue (*product, StoredQueue::Ask::repair);
                                     continue;
                                 }

                                 manager.download (repair, false);
                                 // download has noted an install or an update; the entry is
                                 // changed to a repair, but only if the product really got a
                                 // place. It gets none when, for instance, the free space is too
                                 // small.
                                 if (auto* product = manager.findProduct (repair); product != nullptr && manager.getQueuePosition (repair) >= 0)
                                     manager.keepInStoredQueue (*product, StoredQueue::Ask::repair);
                             }
                         });
}

void ProductManager::verifyLater (int id, bool deep)
{
    postToMessageThread ([id, deep] (ProductManager& manager)
                         {
                             if (deep)
                                 manager.verifyDeeplyWhenIdle (id);
                             else
                                 manager.verifyProduct (id, false, false);
                         });
}

void ProductManager::runAutoUpdatesOf (int generation)
{
    postToMessageThread ([generation] (ProductManager& manager)
                         {
                             // If the set was reset since the call, say from generation 3 to 4,
                             // the updates belonged to the old products and are dropped.
                             if (manager.productSetGeneration == generation)
                                 manager.runAutoUpdates();
                         });
}

void ProductManager::stopForSelfUpdate()
{
    // The updated program continues the stored queue where this one stops.
    stopKeepingStoredQueue ("stopped: Solvi Depot is updating itself");
}

// Uses stopDownload and not cancelDownload, so the entries stay for a later run, and passes false,
// so the files already loaded stay too.
void ProductManager::stopKeepingStoredQueue (const juce::String& reason)
{
    const auto ids = workQueue.takeAll();
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        stopDownload (*it, false, reason);
}

void ProductManager::firstRunJobEnded (bool stopped)
{
    // With two jobs running, the first to end leaves 1 and returns; the second reaches 0 and goes
    // on. If that last one was stopped, nothing further is started.
    if (--firstRunJobsRunning != 0 || stopped)
        return;

    // Called from a job's thread. Passing the job lets the wait for the lock be given up when the
    // job is told to exit; otherwise a message thread waiting for this job would wait for ever.
    const juce::MessageManagerLock lock (juce::ThreadPoolJob::getCurrentThreadPoolJob());
    if (lock.lockWasGained())
        startFirstRunOrAutoUpdates();
}

void ProductManager::handleAsyncUpdate()
{
    auto finished = workQueue.endBatchIfDone();
    // Empty while the batch still has work, or when nothing in it was completed.
    if (finished.isEmpty())
        return;

    // A queue stopped on its way (closing the window, a sign-out) goes on in a later run,
    // and its batch ends there; the stored names include those an earlier run finished.
    const auto& kept = storedQueue.getEntries();
    // Paused entries do not hold the message back, since they wait for the user and not for the
    // queue.
    if (std::any_of (kept.begin(), kept.end(), [] (const StoredQueue::Entry& entry) { return ! entry.paused; }))
        return;
    // If an earlier run finished two products and this one a third, the stored names are three
    // against one, and the message lists all three.
    if (const auto names = storedQueue.takeFinished(); names.size() > finished.size())
        finished = names;

    if (showNotifications)
        Solvi::showNotification ("Solvi Depot", "Download Complete", completionText (finished));
}

//==============================================================================
void ProductManager::isPluginRunning (const juce::String& family, std::function<void (bool)> callback)
{
    pluginChecks.isPluginRunning (family, std::move (callback));
}

void ProductManager::isAnyPluginRunning (std::function<void (const juce::String&, bool)> callback)
{
    pluginChecks.isAnyPluginRunning (getFamilies(), std::move (callback));
}

std::pair<int, juce::int64> ProductManager::getMissingExpansions (int id) const
{
    // The product set knows nothing of the queue, so it is handed this test to recognise products
    // that already have a place there.
    return productSet.missingExpansions (id, [this] (int otherId) { return getQueuePosition (otherId) >= 0; });
}
