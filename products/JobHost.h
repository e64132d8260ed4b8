// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/CatalogParsing.h"
#include "catalog/ProductInstance.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

class ContentFolders;
class FileCheck;
class FileListHandoff;
class PluginChecks;
class ProductEvents;
class ProductSet;
class ProgressReports;
class WorkQueue;

/** What a job of the product queue may use and ask for: the parts it works with, and the
    steps that follow its work, which the product manager takes on the message thread. A
    job gets this, never the manager itself.

    The parts may be used from any thread (each guards itself). The follow-ups may be
    asked for from any thread too: each is posted to the message thread and dropped when
    the manager is gone by then.
*/
class JobHost
{
public:
    virtual ~JobHost() = default;

    //==============================================================================
    virtual ProductSet& getProducts() = 0;
    virtual WorkQueue& getWorkQueue() = 0;
    virtual ContentFolders& getContentFolders() = 0;
    virtual ProductEvents& getEvents() = 0;
    virtual FileCheck& getFileCheck() = 0;
    virtual FileListHandoff& getFileLists() = 0;
    virtual ProgressReports& getProgress() = 0;
    virtual PluginChecks& getPluginChecks() = 0;

    /** Whether outdated products may be repaired and updated without asking. */
    virtual bool isAutoUpdating() const = 0;

    /** Raised by every reload of the product set; work meant for an earlier set is dropped. */
    virtual int getProductSetGeneration() const = 0;

    //==============================================================================
    /** Hands a file list read from its text (product::readFileList) to the message thread
        to be applied to the product; false when it did not read, and then logged. A list
        `fromCache` is dropped when it arrives while the product has a download queued or
        running. */
    virtual bool handOverFileList (product::Instance& product, std::optional<product::FileList> list, bool fromCache) = 0;

    //==============================================================================
    // Follow-ups, taken on the message thread
    /** The product's download job has ended. */
    virtual void downloadEnded (int id, bool cancelled, bool removeFiles) = 0;

    /** The product's download failed: it leaves the queue, and its failure is told. */
    virtual void downloadFailed (int id) = 0;

    /** The product's download found the drive of `folder` full: it and every other download
        bound for that drive pause, keeping their part files, and `message` is told once. */
    virtual void spaceRanOut (int id, const juce::String& message, const juce::File& folder) = 0;

    /** These downloads stop (last queued first), each reporting `reason` as its end. */
    virtual void stopDownloads (std::vector<int> ids, const juce::String& reason) = 0;

    /** The product's verification ended: its queue entry goes, then the repairs it found
        needed are queued. */
    virtual void verificationEnded (int id, std::vector<int> repairs) = 0;

    /** A quick check of the product now, or a deep one (once its download has ended). */
    virtual void verifyLater (int id, bool deep) = 0;

    /** The automatic updates, unless the product set was reloaded since `generation`. */
    virtual void runAutoUpdatesOf (int generation) = 0;

    /** The self-update is under way: every download stops. */
    virtual void stopForSelfUpdate() = 0;

    /** The self-update could not start: no batch checks for one again in this run. Any thread. */
    virtual void selfUpdateFailed() = 0;

    //==============================================================================
    // Steps a job takes while it holds the message-manager lock
    /** The migrations that follow a successful installer run of the product. */
    virtual void migrateInstalledContent (int id) = 0;

    /** Remembers that the family's library had its one deep check. */
    virtual void setDeepVerified (const juce::String& family) = 0;

    /** A first-run job ended: when it was the last, the next first run or the automatic
        updates start. */
    virtual void firstRunJobEnded (bool stopped) = 0;

    /** Points the family's library folder at a new place (see ProductManager::setLibraryFolder). */
    virtual void setLibraryFolder (const juce::String& family, const juce::String& folder) = 0;
};
