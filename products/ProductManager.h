// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/Metadata.h"
#include "catalog/ProductInstance.h"
#include "common/ListenerSet.h"
#include "modules/Network/BandwidthLimit.h"
#include "modules/Network/DownloadManager.h"
#include "platform/GlobalNotifications.h"

#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace Solvi
{
class JsonFile;
class MultiplexedCurl;
class ServerLogin;
} // namespace Solvi

/** The products the signed-in account can see, their install and job states, the queue
    of pending work and the jobs that do it on three single-thread pools (general work,
    downloads, installers). Public operations are called on the message thread unless
    noted; every listener callback and action message arrives on the message thread.
*/
class ProductManager : public juce::ActionBroadcaster,
                       private juce::AsyncUpdater,
                       public Metadata::Host
{
public:
    enum InstallState
    {
        unknown = 0,
        notAvailable = 1,
        notInstalled = 2,
        installed = 3,
        outdated = 4,
        incompatible = 5
    };

    enum JobState
    {
        idle = 0,
        queued = 1,
        downloading = 2,
        verifying = 3,
        deleting = 4
    };

    enum class Task
    {
        moveContentFolder = 0
    };

    enum class State
    {
        started = 0,
        progress = 1,
        finished = 2
    };

    /** Told of every change; every operation has an empty default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void familyAdded (const juce::String& family) { juce::ignoreUnused (family); }
        virtual void foldersChanged() {}
        virtual void productsChanged() {}
        virtual void productStateChanged (int productId) { juce::ignoreUnused (productId); }
        virtual void fileListUpdated (int productId) { juce::ignoreUnused (productId); }
        virtual void productProgressChanged (int productId) { juce::ignoreUnused (productId); }
        virtual void queueSizeChanged (int queueSize) { juce::ignoreUnused (queueSize); }
        virtual void errorReported (const juce::String& message) { juce::ignoreUnused (message); }
        virtual void taskStateChanged (Task task, State state, float progress) { juce::ignoreUnused (task, state, progress); }
    };

    /** A product's record in "lastKnownState.json". */
    struct LastKnownState
    {
        int installState = 0;
        double progress = 0;
        juce::String presetFolder, sampleFolder;
    };

    /** What a file check found. */
    struct FileCheckResult
    {
        juce::int64 presentBytes = 0;
        int correctFiles = 0;
        int brokenFiles = 0;
    };

    class DownloadJob;
    class VerifyJob;
    class StartInstallerJob;
    class DeleteProductJob;
    class DeleteFilesJob;
    class UpdateFileListJob;
    class QuitJob;
    class MoveContentFolderJob;
    class VerifyContentFolderJob;
    class FirstRunJob;
    class UpdateDepotJob;
    class TriggerAutoUpdatesJob;


    /** The id of the stand-alone application, which installs without a plug-in folder. */
    static constexpr int standaloneAppId = 35000;

    ProductManager (Solvi::ServerLogin& serverLogin, Solvi::JsonFile& settings);

    /** Writes "lastKnownState.json" and stops every job. */
    ~ProductManager() override;

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Forgets the product set before a reload. */
    void reset();

    /** Requests the owned-products document and rebuilds the product set from it. */
    void refreshProducts();

    /** Builds the product set from an owned-products document (the reply handler's work). */
    void processOwnedProducts (const juce::String& body);

    /** Cancels all transfers and empties the pools and the queue. */
    void stopAll();

    /** Quits the application once the general work queued before has ended. */
    void quit();

    //==============================================================================
    void download (int id, bool withAllExpansions);

    /** `reason` is what the stopped download reports as its end (see reportFailure). */
    void cancelDownload (int id, bool removeFiles, const juce::String& reason = "cancelled");
    void cancelAll (bool removeFiles, const juce::String& reason = "cancelled");
    void verifyProduct (int id, bool deep, bool autoRepair);
    bool deleteProduct (int id);
    void loadCachedFileList (product::Instance& product);

    /** Hands a file-list document to the message thread; false when it is no JSON object.
        A list `fromCache` is dropped when it arrives while the product has a download
        queued or running: that download reads the list it fetched itself, and the files
        it is writing must not change under it. Any thread. */
    bool updateFileList (product::Instance& product, const juce::String& text, bool fromCache = false);

    /** The same for a document already parsed, which the message thread then shares
        instead of a copy. */
    bool updateFileList (product::Instance& product, std::shared_ptr<const nlohmann::json> document, bool fromCache = false);

    //==============================================================================
    /** Logs why a download, verification or installation of the product ended without
        success, as one ERR line (name + ": " + reason), and keeps the reason for
        getFailureReason(). Any thread. */
    void reportFailure (int id, const juce::String& name, const juce::String& reason);

    /** The reason reported last for the product since its last download was queued;
        empty when there is none. Any thread. */
    juce::String getFailureReason (int id) const;

    /** How long a job waits for a file list to be applied on the message thread before it
        ends with that reason. */
    void setFileListWaitLimit (int milliseconds) noexcept { fileListWaitMs = milliseconds; }
    int getFileListWaitLimit() const noexcept { return fileListWaitMs; }

    /** Waits until the product's file lists handed to the message thread have been
        applied; false when `shouldStop` said so or the wait limit passed first. */
    bool waitForFileList (const product::Instance& product, const std::function<bool()>& shouldStop) const;

    //==============================================================================
    product::Instance& getProduct (int id);
    bool hasProduct (int id) const;
    const juce::Array<int>& getProductIds() const noexcept { return productIds; }
    const juce::StringArray& getFamilies() const noexcept { return families; }
    const std::map<int, LastKnownState>& getLastKnownStates() const noexcept { return lastKnownStates; }

    int getQueueSize() const;
    int getQueuePosition (int id) const;
    bool isVerifying (int id) const;
    bool hasWaitingDownloads() const;
    bool hasWaitingInstallers() const;

    /** True when no job waits or runs in any of the three pools. Any thread. */
    bool hasNoJobs() const;

    juce::int64 getBatchTotalBytes() const;
    juce::int64 getBatchDoneBytes() const;
    int getBatchFileCount() const;
    int getBatchFilesDone() const;
    int getBatchNumber() const noexcept { return batchNumber; }
    double getCurrentSpeed() const noexcept { return currentSpeed; }
    juce::Time getBatchStartTime() const noexcept { return batchStartTime; }
    juce::int64 getDownloadedBytes() const;

    juce::int64 getFamilyInstalledBytes (const juce::String& family) const;
    bool canUninstall (int id) const;
    std::pair<int, juce::int64> getMissingExpansions (int id) const;

    //==============================================================================
    /** What one pass over many server paths has learned of the disk, so that each folder
        on the way is looked at once in that pass: the folders below a variable's folder
        that are no links, and those that do not exist. It holds while nothing but the
        pass itself writes there: a check, or the paths of a batch, whose own transfers add
        only what was not there when the batch began. */
    struct PathLooks
    {
        std::set<std::string> plainFolders, missingFolders;

        /** The look at the last resolved path's own file, when the check of its way had to
            take one anyway (a link is followed, so it is never described here). */
        struct FileLook
        {
            enum Kind
            {
                notLooked,
                present,
                absent,
                folderAbsent // and so is everything beside it
            };
            Kind kind = notLooked;
            bool regular = false;
            juce::int64 size = 0;
            juce::int64 modifiedSeconds = 0;
        };
        FileLook last;

        /** The folder of the last file looked at, held open once a second file of it comes:
            a look at each further file then walks one name instead of the whole path. */
        class OpenFolder
        {
        public:
            OpenFolder() = default;
            ~OpenFolder();

            /** What lstat() says of the path. */
            int lookAt (const std::string& path, struct stat& info);

        private:
            void close();

            std::string folder;
            int descriptor = -1;
            bool openTried = false;

            JUCE_DECLARE_NON_COPYABLE (OpenFolder)
        };
        OpenFolder openFolder;
    };

    /** Replaces every path variable in the path; empty when a "$" is left over, or when a
        path that starts with a variable would leave that variable's folder. Any thread. */
    juce::String expandPath (const juce::String& path, PathLooks* looks = nullptr) const;

    /** Where a file named by the server goes: it must start with a path variable and stay
        inside that variable's folder, else it is refused (logged at ERR) and the result
        is File(). Any thread. A pass over many files may hand the same looks to each call. */
    juce::File resolveServerPath (const juce::String& path, PathLooks* looks = nullptr) const;

    juce::String getLibraryFolder (const juce::String& family) const;
    juce::String getStoredLibraryFolder (const juce::String& family) const;
    void setLibraryFolder (const juce::String& family, const juce::String& folder, bool create);
    juce::String defaultLibraryFolder (const juce::String& family, bool preferSiblings) const;

    /** The default library folder of a family given the existing sibling families'
        folders (in family order) and the content roots with their free space. */
    static juce::String chooseDefaultLibraryFolder (const juce::String& family, const juce::StringArray& siblingFolders,
                                                    const std::vector<std::pair<juce::File, juce::int64>>& roots);

    bool createLibraryFolders (bool quiet);
    bool verifyContentFolders();
    void moveContentFolder (const juce::String& family, const juce::String& destination);
    void setVst2Folder (const juce::String& folder, bool moveExisting);
    void setUserFolder (const juce::String& folder, bool moveContent);
    juce::File getVst2Folder() const;
    juce::File getUserFolder() const;
    static bool isUsableLibraryFolder (const juce::File& folder);
    std::pair<bool, juce::StringArray> getFamiliesOnMissingDrives() const;
    void startFirstRunOrAutoUpdates();
    bool isDeepVerified (const juce::String& family) const;
    void setDeepVerified (const juce::String& family);
    /** Remembers the pair, so that a new library folder gets the file too, and runs it. */
    void addAutoDownload (const juce::String& target, const juce::String& url);

    /** Fetches the URL in the background and writes its body to the target, a path that
        starts with a path variable and stays inside that variable's folder. */
    void runAutoDownload (const juce::String& target, const juce::String& url);
    const std::vector<std::pair<juce::String, juce::String>>& getAutoDownloads() const noexcept { return autoDownloads; }

    // Content migrations
    // Newer plug-in versions keep user data and presets elsewhere; these move what older
    // versions left behind. The marked ones run once per settings file ("/merge/<family>",
    // "/rename/zorvan", "/rename_tg/zorvan"); the others only move what is still in the
    // old place. The product-bound ones do nothing unless the product's family and
    // version call for them. Message thread, or a job holding the message-manager lock.
    class CleanupZorvanContentJob;

    /** Moves the user data of the families' legacy folders into plug-in user folders
        that do not exist yet. */
    void migrateLegacyUserFolders();
    void moveUserContent (int id);
    void mergeUserContent (int id);
    void renameFxPresets (int id);
    void renameTranceGatePresets (int id);

    /** The migrations an owned-products reply runs, for their fixed product ids. */
    void migrateOwnedContent();

    /** The migrations that follow a successful installer run of the product. */
    void migrateInstalledContent (int id);

    /** Applies each "old > new" entry of the reply's rename list. */
    void applyRenameList (const nlohmann::json& list);

    /** Moves a file, or with a trailing "/" a folder's files, to the new path and points
        the family's likes, history and bookmarks at moved presets. Both paths must start
        with a path variable and stay inside its folder, else nothing changes. */
    void applyRename (const juce::String& oldPath, const juce::String& newPath);

    //==============================================================================
    /** Queues every outdated product that is not in development, in name order, unless
        a family's library folder is on a missing drive or cannot be created. */
    void runAutoUpdates();

    /** Whether a plug-in of the family open in a host program answers within 150 ms.
        Blocks; never call it on the message thread, which delivers the answer. */
    bool isPluginRunning (const juce::String& family);

    /** The same question on a thread of its own; the answer arrives on the message thread. */
    void isPluginRunning (const juce::String& family, std::function<void (bool running)> callback);

    /** Asks the families one after another; the first that answers is reported, else
        an empty name and false. The answer arrives on the message thread. */
    void isAnyPluginRunning (std::function<void (const juce::String& family, bool running)> callback);

    //==============================================================================
    /** Compares the product's files with its file list (see VerifyJob); sets each entry's
        ok flag and local size. Any thread. */
    FileCheckResult checkFiles (product::Instance& product, bool contentCheck, bool quiet,
                                const std::function<bool()>& shouldStop);

    /** Recomputes a product's download progress and sends it when it moved enough. */
    void updateProgress (product::Instance& product);

    /** Sends the verify progress of a product when it moved enough. */
    void updateVerifyProgress (product::Instance& product, double fraction);

    //==============================================================================
    void setAutoUpdate (bool shouldAutoUpdate) noexcept { autoUpdate = shouldAutoUpdate; }
    bool isAutoUpdate() const noexcept { return autoUpdate; }
    void setShowNotifications (bool shouldShow) noexcept { showNotifications = shouldShow; }

    /** One cap on the summed speed of every download, in bytes per second (0: none); it
        holds at once, for transfers already running too. Stored as "/download_limit". */
    void setDownloadLimit (juce::int64 bytesPerSecond) { bandwidthLimit->setBytesPerSecond (bytesPerSecond); }
    juce::int64 getDownloadLimit() const { return bandwidthLimit->getBytesPerSecond(); }
    bool isShowingNotifications() const noexcept { return showNotifications; }
    void setStopRequestPending (bool pending) noexcept { stopRequestPending = pending; }
    bool isStopRequestPending() const noexcept { return stopRequestPending; }
    bool hasNoFamilies() const noexcept { return noFamilies; }

    //==============================================================================
    void sendStateUpdate (int id);
    void sendFileListUpdated (int id);
    void sendProgressUpdate (int id);
    void sendQueueSizeChange (int size);
    void sendError (const juce::String& text);
    void sendTaskState (Task task, State state, float progress);

    /** Sends an action message from any thread (it arrives on the message thread). */
    void sendMessage (const juce::String& message);

    //==============================================================================
    product::Instance* findProduct (int id) override;
    void fileListRequestsChanged (int delta) override;
    void cachedFileListArrived (int id) override;

    //==============================================================================
    /** The completion notification's text for the finished products' names. */
    static juce::String completionText (const juce::StringArray& names);

    /** Name without trailing digits, a blank and the version: "Zorvan4" 4.5 → "Zorvan 4.5". */
    static juce::String displayName (const product::Instance& product);

    /** The installer's argument vector after its own path. */
    static juce::StringArray installerArguments (int productId, const juce::String& vst2Folder);

    /** Whether a system of `systemVersion` runs a product whose minimum is `minimum`. */
    static bool isSystemCompatible (const juce::String& minimum, const juce::String& systemVersion);

    static juce::File lastKnownStateFile();
    static bool isInstaller (const juce::String& path) { return path.endsWithIgnoreCase (".exe"); }

private:
    friend class DownloadJob;
    friend class VerifyJob;
    friend class DeleteProductJob;
    friend class StartInstallerJob;
    friend class MoveContentFolderJob;
    friend class FirstRunJob;
    friend class TriggerAutoUpdatesJob;

    struct QueueEntry
    {
        product::Instance* product = nullptr;
        int kind = 0; // 0 download, 1 verification
    };

    void handleAsyncUpdate() override;
    void addProduct (std::unique_ptr<product::Instance> instance);
    /** False, and nothing registered, for a name that is no plain family name. */
    bool registerFamily (const juce::String& family);
    void queueFirstRun (const juce::String& family);
    bool checkFreeSpace (int id);
    void applyFileList (product::Instance& product, const nlohmann::json& document);
    void downloadEnded (int id, bool cancelled, bool removeFiles);
    /** A deep verification now, or when the download that holds the product ends. */
    void verifyDeeplyWhenIdle (int id);
    void removeQueueEntry (product::Instance& product, int kind);
    void readLastKnownStates();
    void writeLastKnownStates();
    void setPathVariable (const juce::String& family, const juce::String& folder);
    void resetPathVariables();
    void removeVerifyJobsOf (int id);
    void callListeners (std::function<void (Listener&)> call);
    void notifyListeners (const std::function<void (Listener&)>& call);
    /** Stops every job; a running download reports `reason` as its end. */
    void emptyPoolsAndQueue (const juce::String& reason);
    void forgetFailure (int id);
    void fileListHandled (int id);
    bool hasDownloadEntry (const product::Instance& product) const;
    void postToMessageThread (std::function<void (ProductManager&)> work);
    int queueSizeLocked() const { return (int) queue.size(); }
    void setContentDamaged (int id, const juce::String& path, bool damaged);
    bool isContentDamaged (int id, const juce::String& path) const;

    Solvi::ServerLogin& serverLogin;
    Solvi::JsonFile& settings;

    std::unordered_map<int, std::unique_ptr<product::Instance>> products;
    juce::Array<int> productIds;
    juce::StringArray families;
    std::map<int, LastKnownState> lastKnownStates;
    std::vector<std::pair<juce::String, juce::String>> autoDownloads;
    std::map<juce::String, bool> deepVerified;
    product::Instance unknownProduct;

    mutable juce::CriticalSection pathLock;
    std::map<juce::String, juce::String> pathVariables;
    juce::String vst2Folder, userFolder;

    Solvi::ListenerSet<Listener> listeners;
    juce::CriticalSection queueLock;
    juce::CriticalSection listenerLock;
    std::vector<QueueEntry> queue;

    // Declared before the pools: a job's last words (its destructor, which the pool runs
    // after it has let go of the job) still find them.
    // Why each product's last download, verification or installation failed.
    mutable juce::CriticalSection failureLock;
    std::map<int, juce::String> failureReasons;

    // File lists handed to the message thread and not applied yet, per product: a
    // product's pending flag stays set until the last of them is through.
    juce::CriticalSection fileListLock;
    std::map<int, int> fileListsInFlight;
    /** Signalled whenever a file list has been handled, so a job waiting for one goes on at once. */
    mutable juce::WaitableEvent fileListHandledEvent;
    std::atomic<int> fileListWaitMs { 30000 };

    juce::ThreadPool generalPool { 1, 0, juce::Thread::Priority::low };
    juce::ThreadPool downloadPool { 1, 0, juce::Thread::Priority::low };
    juce::ThreadPool installerPool { 1, 0, juce::Thread::Priority::low };
    const std::shared_ptr<Solvi::BandwidthLimit> bandwidthLimit = std::make_shared<Solvi::BandwidthLimit>();
    Solvi::DownloadManager downloadManager { 30000, 30000 };
    // Shared with the threads of the asynchronous running-plug-in checks, which may
    // outlive the manager.
    const std::shared_ptr<Solvi::GlobalNotifications> notifications = std::make_shared<Solvi::GlobalNotifications>();
    std::unique_ptr<Solvi::MultiplexedCurl> transfers;

    // Files whose content a deep check found wrong while size and date looked right: a
    // repair download's quick check cannot see that, so it fetches them regardless.
    mutable juce::CriticalSection damagedLock;
    std::map<int, std::set<juce::String>> damagedFiles;

    std::atomic<int> firstRunJobsRunning { 0 };

    // While a catalog is read the product set grows on the message thread; first-run
    // jobs, which walk it from the pool, are queued once the reading has ended.
    bool readingCatalog = false;
    juce::StringArray firstRunsAfterReading;

    // Products whose installer found them still downloading and asked for a deep
    // verification; message thread only.
    std::set<int> deepVerificationsAfterDownload;
    juce::StringArray finishedNames;
    int batchNumber = 1;

    // Raised by every reset, so that work posted for an earlier product set is dropped.
    std::atomic<int> productSetGeneration { 0 };
    juce::Time batchStartTime;
    juce::int64 downloadedBytes = 0;
    std::atomic<double> currentSpeed { 0.0 };

    std::atomic<bool> autoUpdate { true }, showNotifications { true }, stopRequestPending { false };
    bool noFamilies = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductManager)
    JUCE_DECLARE_NON_COPYABLE (ProductManager)
};
