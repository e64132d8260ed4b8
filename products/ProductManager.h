// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "catalog/ProductInstance.h"
#include "modules/Network/DownloadManager.h"
#include "products/ContentFolders.h"
#include "products/ContentMigrations.h"
#include "products/FileCheck.h"
#include "products/FileListHandoff.h"
#include "products/JobHost.h"
#include "products/PluginChecks.h"
#include "products/ProductEvents.h"
#include "products/ProductRules.h"
#include "products/ProductSet.h"
#include "products/ProductStates.h"
#include "products/ProgressReports.h"
#include "products/StoredQueue.h"
#include "products/WorkQueue.h"
#include "platform/MountTableWatcher.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace Solvi
{
class JsonFile;
class ServerLogin;
} // namespace Solvi

/** The front of the product engine: the products the signed-in account can see, their
    install and job states, and the work on them. It owns the parts that do the work and
    takes the decisions between them:

    - ProductSet: the records, families and last known states;
    - WorkQueue: the queue, the three pools, the batch and why work failed;
    - ContentFolders: the path variables and the rule that keeps server paths inside them;
    - FileCheck, FileListHandoff, ProgressReports: what jobs use while they work;
    - ContentMigrations, PluginChecks: moves of older content, questions to running plug-ins;
    - ProductEvents: the one channel on which everything that happens is told.

    Jobs see it only as a JobHost. Public operations are called on the message thread
    unless noted; every event arrives on the message thread.
*/
class ProductManager : public ProductStates,
                       public ProductRules,
                       private JobHost,
                       private juce::AsyncUpdater,
                       public Metadata::Host
{
public:
    using Listener = ProductEvents::Listener;
    using Task = ProductEvents::Task;
    using State = ProductEvents::TaskState;
    using LastKnownState = ProductSet::LastKnownState;
    using FileCheckResult = FileCheck::Result;

    ProductManager (Solvi::ServerLogin& serverLogin, Solvi::JsonFile& settings);

    /** Writes "lastKnownState.json" and stops every job. */
    ~ProductManager() override;

    //==============================================================================
    void addListener (Listener* listener) { events.addListener (listener); }
    void removeListener (Listener* listener) { events.removeListener (listener); }
    ProductEvents& getEvents() noexcept override { return events; }

    /** Forgets the product set before a reload. */
    void reset();

    /** Requests the owned-products document and rebuilds the product set from it. A
        complete answer is stored for the signed-in account (see StoredCatalog) and
        replaces a stored catalog shown meanwhile; without an answer that one stays. */
    void refreshProducts();

    /** Builds the product set from an owned-products document (the reply handler's work);
        false when the document is no object or a product entry in it is malformed. */
    bool processOwnedProducts (const juce::String& body);

    /** Shows the catalog stored at the last answer for `account` before the server
        answers: the product set only, with the states last known; what an answer starts
        (folders created, migrations, first runs and updates, deletions) waits for the
        server's. False when nothing is stored for that account. */
    bool showStoredCatalog (const juce::String& account);

    /** Whether the product set is the stored catalog of `account`, not yet replaced by the
        server's answer. */
    bool isShowingStoredCatalog (const juce::String& account) const { return storedCatalogAccount.isNotEmpty() && storedCatalogAccount == account; }

    /** Why the last catalog answer was refused by the pinned publisher keys (see
        Solvi::checkSignedDocument); empty when it was taken or none came. */
    const juce::String& getCatalogRefusal() const noexcept { return catalogRefusal; }

    /** Cancels all transfers and empties the pools and the queue. */
    void stopAll();

    /** Quits the application once the general work queued before has ended. */
    void quit();

    //==============================================================================
    void download (int id, bool withAllExpansions);

    /** Stops the product's download and takes it off the queue, the stored one too.
        `reason` is what the stopped download reports as its end (see WorkQueue::reportFailure). */
    void cancelDownload (int id, bool removeFiles, const juce::String& reason = "cancelled");
    void cancelAll (bool removeFiles, const juce::String& reason = "cancelled");

    /** Stops every queued and running download, keeping their part files and the stored
        queue, which the next start continues (quitting, a self-update). */
    void stopKeepingStoredQueue (const juce::String& reason);

    //==============================================================================
    /** The queue as kept on disk for the next start: every download asked for and not yet
        ended, in order, with what was asked and whether it is paused. */
    const StoredQueue& getStoredQueue() const noexcept { return storedQueue; }

    /** Queues again, in their order, the downloads the stored queue holds from an earlier
        run, except paused ones; products that left the account or are installed are
        dropped from it, each with a log line. */
    void resumeStoredQueue();

    /** Whether the manager continues the stored queue by itself once the products are
        loaded (the window does; `depot` only when asked to). */
    void setResumesStoredQueue (bool resumes) noexcept { resumesStoredQueue = resumes; }

    /** While the server cannot be reached, the repairs a check finds and the automatic
        updates are not started but kept in the stored queue, which the next catalog answer
        resumes. */
    void setServerReachable (bool reachable) noexcept { serverReachable = reachable; }

    /** Stops a queued or running download and keeps its part files and its place in the
        queue; nothing starts it again, not even automatic updates, until resume(). False
        when the product is not in the queue. */
    bool pause (int id);

    /** Lets the paused products go again and queues, in the stored order, every download
        of the stored queue not queued yet; false when none of them was paused. */
    bool resume (const std::vector<int>& ids);
    bool isPaused (int id) const { return storedQueue.isPaused (id); }

    /** Moves a product in the queue to `position` (0 the front); downloads waiting in the
        pool are queued again in the new order. False when the product is not in it. */
    bool moveInQueue (int id, int position);

    /** Pauses every queued and running download; true when there was one. */
    bool pauseAll();

    /** Resumes every paused download; true when there was one. */
    bool resumeAll();

    //==============================================================================
    /** Holds every download while outside the download window (`window` names its hours,
        "01:00–07:00"): running ones stop, keeping their part files and their place in the
        stored queue without being marked paused, so that the person's own pauses stay
        apart from the window's; downloads asked for meanwhile only join the stored queue.
        Lifting the hold continues the stored queue, or, for a manager that does not
        continue it by itself (`depot`), starts again what the window held. */
    void setOutsideDownloadWindow (bool outside, const juce::String& window = {});

    /** On a metered connection what no click asked for waits: automatic updates, the
        stored queue's continuation at start, the catalog's single-file downloads; such
        downloads already running stop, keeping their place. What the person asks for
        still runs. When the flag clears, whatever waited runs. */
    void setConnectionMetered (bool isMetered);
    bool isConnectionMetered() const noexcept { return metered; }
    bool isOutsideDownloadWindow() const noexcept { return outsideWindow; }

    /** Why downloads wait without being paused: "Waiting for the download window
        (01:00–07:00)" or "Waiting: the connection is metered"; empty when nothing does. */
    juce::String getWaitingReason() const;

    /** Whether the product's download waits for the download window or an unmetered link:
        in the stored queue, not paused, not queued. */
    bool isHeld (int id) const;
    /** The held products, in the stored queue's order. */
    std::vector<int> getHeldIds() const;

    /** The click beside the waiting reason ("Start now", "Download anyway"): what the
        window and the metered link hold runs now, and so does whatever is asked for until
        the queue empties; then both hold again. Nothing when nothing waits. */
    void startHeldNow();

    /** The products whose download is queued or running. Any thread. */
    int getDownloadCount() const { return workQueue.downloadCount(); }
    void verifyProduct (int id, bool deep, bool autoRepair);
    bool deleteProduct (int id);
    void loadCachedFileList (product::Instance& product);

    /** Reads a file-list document and hands the list to the message thread; false when it
        is no JSON object or has an element of the wrong type. A list `fromCache` is dropped when it arrives while the product has a download
        queued or running: that download reads the list it fetched itself, and the files
        it is writing must not change under it. Any thread. */
    bool updateFileList (product::Instance& product, const juce::String& text, bool fromCache = false);

    //==============================================================================
    /** Logs why work on the product ended without success and keeps the reason. Any thread. */
    void reportFailure (int id, const juce::String& name, const juce::String& reason) { workQueue.reportFailure (id, name, reason); }

    /** The reason reported last for the product since its last download was queued;
        empty when there is none. Any thread. */
    juce::String getFailureReason (int id) const { return workQueue.getFailureReason (id); }

    /** How long a job waits for a file list to be applied on the message thread. */
    void setFileListWaitLimit (int milliseconds) noexcept { fileLists.setWaitLimit (milliseconds); }

    //==============================================================================
    product::Instance& getProduct (int id) { return productSet.get (id); }
    bool hasProduct (int id) const { return productSet.contains (id); }
    const juce::Array<int>& getProductIds() const noexcept { return productSet.getIds(); }
    const juce::StringArray& getFamilies() const noexcept { return productSet.getFamilies(); }
    const std::map<int, LastKnownState>& getLastKnownStates() const noexcept { return productSet.getLastKnownStates(); }

    int getQueueSize() const { return workQueue.size(); }
    int getQueuePosition (int id) const { return workQueue.position (id); }
    /** The queued ids, in the queue's order. */
    std::vector<int> getQueuedIds() const { return workQueue.getIds(); }
    bool isVerifying (int id) const { return workQueue.isVerifying (id); }
    bool hasWaitingDownloads() const { return workQueue.hasWaitingDownloads(); }
    bool hasWaitingInstallers() const { return workQueue.hasWaitingInstallers(); }

    /** True when no job waits or runs in any of the three pools. Any thread. */
    bool hasNoJobs() const { return workQueue.hasNoJobs(); }

    /** True while an install, update, repair, uninstall or folder move is queued or runs;
        quick checks and file-list loads do not count. Any thread. */
    bool hasProductTasks() const { return workQueue.hasProductTasks(); }

    juce::int64 getBatchTotalBytes() const { return workQueue.getBatchTotalBytes (productSet); }
    juce::int64 getBatchDoneBytes() const { return workQueue.getBatchDoneBytes (productSet); }
    int getBatchFileCount() const { return workQueue.getBatchFileCount (productSet); }
    int getBatchFilesDone() const { return workQueue.getBatchFilesDone (productSet); }
    int getBatchNumber() const noexcept { return workQueue.getBatchNumber(); }
    double getCurrentSpeed() const noexcept { return workQueue.getCurrentSpeed(); }
    juce::Time getBatchStartTime() const noexcept { return workQueue.getBatchStartTime(); }
    juce::int64 getDownloadedBytes() const { return workQueue.getDownloadedBytes(); }

    juce::int64 getFamilyInstalledBytes (const juce::String& family) const { return productSet.familyInstalledBytes (family); }
    bool canUninstall (int id) const { return productSet.canUninstall (id); }

    /** The publisher key the product's file list was last accepted with, empty when it
        came unsigned (see Solvi::fileListSigners). Reads a small state file: for menus,
        not for every paint. */
    juce::String getFileListSigner (int id) const;
    std::pair<int, juce::int64> getMissingExpansions (int id) const;

    //==============================================================================
    /** Replaces every path variable in the path (see ContentFolders). Any thread. */
    juce::String expandPath (const juce::String& path) const { return folders.expandPath (path); }

    /** Where a file named by the server goes, or File() (see ContentFolders). Any thread. */
    juce::File resolveServerPath (const juce::String& path) const { return folders.resolveServerPath (path); }

    juce::String getLibraryFolder (const juce::String& family) const { return folders.getLibraryFolder (family); }
    juce::String getStoredLibraryFolder (const juce::String& family) const { return ContentFolders::getStoredLibraryFolder (family); }
    void setLibraryFolder (const juce::String& family, const juce::String& folder, bool create);
    juce::String defaultLibraryFolder (const juce::String& family, bool preferSiblings) const;

    static juce::String chooseDefaultLibraryFolder (const juce::String& family, const juce::StringArray& siblingFolders,
                                                    const std::vector<std::pair<juce::File, juce::int64>>& roots)
    {
        return ContentFolders::chooseDefaultLibraryFolder (family, siblingFolders, roots);
    }

    bool createLibraryFolders (bool quiet);
    bool verifyContentFolders();
    void moveContentFolder (const juce::String& family, const juce::String& destination);
    void setVst2Folder (const juce::String& folder, bool moveExisting);
    void setUserFolder (const juce::String& folder, bool moveContent);
    juce::File getVst2Folder() const { return folders.getVst2Folder(); }
    juce::File getUserFolder() const { return folders.getUserFolder(); }
    static bool isUsableLibraryFolder (const juce::File& folder) { return ContentFolders::isUsableLibraryFolder (folder); }
    std::pair<bool, juce::StringArray> getFamiliesOnMissingDrives() const;

    /** Whether the drive of a family's library folder is there: the drive the library was
        last seen on is mounted where it was (see Solvi::removableMountOf), and the folder
        does not lie where an unmounted drive would appear (see Solvi::isDrivePresent). A
        library whose drive is away is "Drive not connected": its products keep their
        states, nothing is made in its place, and it comes back when the drive is mounted
        again. Any thread: it reads the mount table and the family's settings file. */
    static bool isLibraryDriveConnected (const juce::String& family, const juce::String& folder);

    void startFirstRunOrAutoUpdates();
    bool isDeepVerified (const juce::String& family) const;

    /** Remembers the pair, so that a new library folder gets the file too, and runs it. */
    void addAutoDownload (const juce::String& target, const juce::String& url);

    /** Fetches the URL in the background and writes its body to the target, a path that
        starts with a path variable and stays inside that variable's folder. */
    void runAutoDownload (const juce::String& target, const juce::String& url);
    const std::vector<std::pair<juce::String, juce::String>>& getAutoDownloads() const noexcept { return autoDownloads; }

    /** The migrations that follow a successful installer run of the product. */
    void migrateInstalledContent (int id) override { migrations.migrateInstalledContent (id); }

    //==============================================================================
    /** Queues every outdated product that is not in development, in name order, unless
        a family's library folder is on a missing drive or cannot be created. */
    void runAutoUpdates();

    /** Whether a plug-in of the family open in a host program answers (see PluginChecks). */
    bool isPluginRunning (const juce::String& family) { return pluginChecks.isPluginRunning (family); }
    void isPluginRunning (const juce::String& family, std::function<void (bool running)> callback);
    void isAnyPluginRunning (std::function<void (const juce::String& family, bool running)> callback);

    //==============================================================================
    /** Compares the product's files with its file list (see FileCheck). Any thread. */
    FileCheckResult checkFiles (product::Instance& product, bool contentCheck, bool quiet, const std::function<bool()>& shouldStop)
    {
        return fileCheck.check (product, contentCheck, quiet, shouldStop);
    }

    //==============================================================================
    void setAutoUpdate (bool shouldAutoUpdate) noexcept { autoUpdate = shouldAutoUpdate; }
    bool isAutoUpdate() const noexcept { return autoUpdate; }
    void setShowNotifications (bool shouldShow) noexcept { showNotifications = shouldShow; }
    bool isShowingNotifications() const noexcept { return showNotifications; }

    /** One cap on the summed speed of every download, in bytes per second (0: none); it
        holds at once, for transfers already running too. Stored as "/download_limit". */
    void setDownloadLimit (juce::int64 bytesPerSecond) { workQueue.getBandwidthLimit()->setBytesPerSecond (bytesPerSecond); }
    juce::int64 getDownloadLimit() const { return workQueue.getBandwidthLimit()->getBytesPerSecond(); }
    void setStopRequestPending (bool pending) noexcept { stopRequestPending = pending; }
    bool isStopRequestPending() const noexcept { return stopRequestPending; }
    bool hasNoFamilies() const noexcept { return noFamilies; }

    //==============================================================================
    product::Instance* findProduct (int id) override { return productSet.find (id); }
    void fileListRequestsChanged (int delta) override;
    void cachedFileListArrived (int id) override;

    static juce::File lastKnownStateFile() { return ProductSet::lastKnownStateFile(); }

    /** What the manager gives the jobs it queues; a job run in place (a test's) gets it too. */
    JobHost& jobHost() noexcept { return *this; }

private:
    // JobHost
    ProductSet& getProducts() override { return productSet; }
    WorkQueue& getWorkQueue() override { return workQueue; }
    ContentFolders& getContentFolders() override { return folders; }
    FileCheck& getFileCheck() override { return fileCheck; }
    FileListHandoff& getFileLists() override { return fileLists; }
    ProgressReports& getProgress() override { return progress; }
    PluginChecks& getPluginChecks() override { return pluginChecks; }
    bool isAutoUpdating() const override { return autoUpdate; }
    int getProductSetGeneration() const override { return productSetGeneration; }
    bool handOverFileList (product::Instance& product, std::optional<product::FileList> list, bool fromCache) override;
    void downloadEnded (int id, bool cancelled, bool removeFiles) override;
    void downloadFailed (int id) override;
    void stopDownloads (std::vector<int> ids, const juce::String& reason) override;
    void spaceRanOut (int id, const juce::String& message, const juce::File& folder) override;
    void verificationEnded (int id, std::vector<int> repairs) override;
    void verifyLater (int id, bool deep) override;
    void runAutoUpdatesOf (int generation) override;
    void stopForSelfUpdate() override;
    void selfUpdateFailed() override { selfUpdateBroken = true; }
    void setDeepVerified (const juce::String& family) override;
    void firstRunJobEnded (bool stopped) override;
    void setLibraryFolder (const juce::String& family, const juce::String& folder) override { setLibraryFolder (family, folder, true); }

    void handleAsyncUpdate() override;
    /** The server's owned-products document: replaces a stored catalog shown meanwhile,
        and is stored when complete. */
    void replaceWithAnswer (const juce::String& body);
    /** Runs the work on the message thread, unless the manager is gone by then. Any thread. */
    void postToMessageThread (std::function<void (ProductManager&)> work);
    /** False, and nothing registered, for a name that is no plain family name. */
    bool registerFamily (const juce::String& family);
    void queueFirstRun (const juce::String& family);
    /** Whether the product's library drive is there and has room for what it and the
        downloads queued for that drive lack; a refusal is told. */
    bool checkFreeSpace (int id);
    /** The download's end on the message thread: its queue entry goes, its end is told,
        and a plug-in is checked again. */
    void endDownload (int id, bool cancelled, bool removeFiles);
    /** On the message thread: the list replaces the product's, and what a waiting download
        must fetch is marked. */
    void applyFileList (product::Instance& product, product::FileList&& list);
    /** A deep verification now, or when the download that holds the product ends. */
    void verifyDeeplyWhenIdle (int id);
    void removeVerifyJobsOf (int id);
    /** Stops every job; a running download reports `reason` as its end. */
    void emptyPoolsAndQueue (const juce::String& reason);
    /** Stops the product's download as cancelDownload() does, leaving the stored queue. */
    void stopDownload (int id, bool removeFiles, const juce::String& reason);
    /** Keeps a download just queued in the stored queue. */
    void keepInStoredQueue (const product::Instance& product, StoredQueue::Ask ask);
    /** Sets the products' paused marks from the stored queue and tells each change. */
    void showPausedStates();
    /** The stored queue's continuation at start: no click asked for it, so on a metered
        link it waits (see setConnectionMetered). */
    void continueStoredQueue();
    /** True, and the wait remembered, when the download was asked for by no click and the
        link is metered. */
    bool waitsForUnmeteredLink (int id);
    /** What setOutsideDownloadWindow() and setConnectionMetered() do, with the hold that
        applies after a click on startHeldNow(). */
    void holdForWindow (bool outside);
    void holdForMeteredLink (bool isMetered);
    /** Ends the run startHeldNow() began once nothing is asked for any more. */
    void endSetAsideOnceEmpty();
    /** Tells the pages and the queue's count of a change to a held or paused product, which
        only the stored queue saw: no download of it ends to tell them. */
    void tellHeldChanged (int id);
    /** Whether one of the downloads is in the stored queue, neither paused nor queued. */
    bool anyHeld (const std::vector<int>& ids) const;
    /** Whether the family's library drive is away, as last found (see isLibraryDriveConnected). */
    bool isLibraryAway (const juce::String& family);
    /** Keeps the mount point of the family's library drive in the family's settings. */
    void recordLibraryDrive (const juce::String& family);
    /** The mount table changed: libraries whose drive came back are checked again, and a
        change either way is told as a change of the folders. */
    void libraryDrivesChanged();
    /** pause(), the stopped download reporting `reason` as its end. */
    bool pause (int id, const juce::String& reason);
    /** The mount that holds the family's library folder, or the nearest folder above it
        that exists (see Solvi::mountHolding). */
    juce::String volumeOfLibrary (const juce::String& family) const;
    /** The downloads bound for the drive of `folder` wait for room on it. */
    void waitForSpace (int id, const juce::String& message, const juce::File& folder);

    Solvi::ServerLogin& serverLogin;
    Solvi::JsonFile& settings;

    // The parts, in the order they depend on one another. The queue comes last: its pools
    // end their jobs first, and a job's last words still find every other part.
    ProductEvents events;
    ProductSet productSet;
    ContentFolders folders;
    ContentMigrations migrations { productSet, folders, settings };
    PluginChecks pluginChecks;
    FileListHandoff fileLists;
    ProgressReports progress { workQueue, events };
    FileCheck fileCheck { folders, progress };
    WorkQueue workQueue { events };
    StoredQueue storedQueue;
    bool resumesStoredQueue = false;
    bool serverReachable = true;

    // The hours and the link that hold downloads (see setOutsideDownloadWindow and
    // setConnectionMetered); message thread only. What the clock and NetworkManager say
    // first, then what holds: the same unless a click set the holds aside until the queue
    // empties (startHeldNow).
    bool windowClosed = false, linkMetered = false, holdsSetAside = false;
    bool outsideWindow = false, metered = false, continuationWaiting = false, autoUpdatesWaiting = false;
    juce::String windowText;
    std::set<int> automaticDownloads; // asked for by no click: automatic updates, an earlier run's queue
    std::vector<int> heldByWindow;    // in the order held
    std::vector<std::pair<juce::String, juce::String>> autoDownloadsWaiting;

    Solvi::DownloadManager downloadManager { 30000, 30000 };
    std::vector<std::pair<juce::String, juce::String>> autoDownloads;
    std::map<juce::String, bool> deepVerified;
    // Families whose library drive is away (true) or there (false), as last found; message
    // thread only. Emptied when a catalog is read, so that each reading asks again.
    std::map<juce::String, bool> awayLibraries;

    std::atomic<int> firstRunJobsRunning { 0 };

    // While a catalog is read the product set grows on the message thread; first-run
    // jobs, which walk it from the pool, are queued once the reading has ended.
    bool readingCatalog = false, readingStoredCatalog = false;
    juce::StringArray firstRunsAfterReading;

    // The account whose stored catalog the product set is, until an answer or a reset.
    juce::String storedCatalogAccount;
    juce::String catalogRefusal;

    // Products whose installer found them still downloading and asked for a deep
    // verification; message thread only.
    std::set<int> deepVerificationsAfterDownload;

    // Raised by every reset, so that work posted for an earlier product set is dropped.
    std::atomic<int> productSetGeneration { 0 };

    std::atomic<bool> autoUpdate { true }, showNotifications { true }, stopRequestPending { false };
    // A self-update that could not start is not tried again before the next start.
    std::atomic<bool> selfUpdateBroken { false };
    bool noFamilies = false;

    // Last: its thread ends before anything it posts for could be gone.
    std::unique_ptr<Solvi::MountTableWatcher> mountWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductManager)
    JUCE_DECLARE_NON_COPYABLE (ProductManager)
};
