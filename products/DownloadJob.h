// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DurableFiles.h"
#include "products/JobHost.h"
#include "products/PartFileSink.h"

class PartFileCommits;
#include "products/ProductRules.h"
#include "products/ProductStates.h"

#include <juce_events/juce_events.h>

#include <nlohmann/json_fwd.hpp>

#include <atomic>

#include <sys/types.h>

/** Fetches one product: its file list, then every missing or wrong file through the
    shared multiplexed transfer object, at most five attempts, then a quick verification.

    Each body streams into a hidden part file beside its target while its CRC-32C is
    computed; only a file whose size and checksum match the file list is renamed into
    place, so a target path never holds a partly written file. A part left by a transfer
    that ended early (a dropped connection, a cancel that keeps files, a quit, a kill) is
    continued by the next attempt or run with a Range request.
*/
class DownloadJob final : public juce::ThreadPoolJob,
                          private ProductStates,
                          private ProductRules
{
public:
    /** Queues the product (message thread, inside ProductManager::download); the
        requests carry the session's cookies. `account` is whose signed file lists the
        new one must not be older than. */
    DownloadJob (JobHost& host, int productId, const juce::String& cookieHeader, const juce::String& account);

    /** Posts the download end to the message thread. */
    ~DownloadJob() override;

    JobStatus runJob() override;

    int getProductId() const noexcept { return productId; }

    /** What the job reports as its end if it is stopped from outside before it succeeds.
        Set before the cancel flag or the pool's interruption. */
    void setStopReason (const juce::String& reason);

    std::atomic<bool> cancelled { false };
    std::atomic<bool> removeFiles { false };

    /** Attempts per file list, and per file inside the transfer object. */
    static constexpr int maxAttempts = 5;

    /** Requests for the file list: a reply lost on the way is asked for again. */
    static constexpr int fileListAttempts = 3;
    static constexpr int fileListRetryPauseMs = 300;

private:

    bool fetchFileList (std::string& cachedList);
    bool processFileList (std::string cachedList);
    bool downloadFiles();
    void addUrl (product::Filesystem::File& file, const juce::String& url, const juce::File& target, bool folderAbsent);
    void completeFile (product::Filesystem::File& file, const std::shared_ptr<PartFileSink>& sink, const juce::String& url);
    /** A file whose body has another SHA-256 than its list gives: logged, and fetched again
        by the next attempt. Its body was removed by the commit that found it. */
    void refuseWrongSha256 (product::Filesystem::File& file, const std::optional<Solvi::Sha256::Digest>& actual, const juce::String& url);
    void failDownload (bool cancelAllDownloads, bool permissionError, const juce::String& reason);
    /** The drive `target` is on is full: the download stops at once with its parts kept, and
        it waits, with every other one bound for that drive, until there is room. */
    void stopForFullDisk (const juce::File& target);
    juce::String brokenFilesReason() const;

    /** Reports the end once: the first reason a job ends for is the one the user gets. */
    void endWithFailure (const juce::String& reason);
    juce::String stopReasonOr (const juce::String& fallback) const;
    bool shouldStop() const { return cancelled || shouldExit(); }

    JobHost& host;
    const int productId;
    product::Instance& product;
    const juce::String productName;
    const juce::String cookieHeader;
    const juce::String account;
    /** The file list came signed by a pinned key: files it gives a SHA-256 for must match it. */
    bool listSigned = false;
    bool failed = false;
    bool httpGaveUp = false;
    bool succeeded = false;
    std::atomic<bool> failureReported { false };
    juce::String lastTransferProblem;
    juce::uint32 lastProgressUpdate = 0;
    int transfersRunning = 0;
    /** The process's file-creation mask, read again for each batch. */
    mode_t creationMask = 0777;
    /** Where the files of the attempt under way go into place, away from the transfers. */
    PartFileCommits* commits = nullptr;
    /** Where this job's files went, flushed before the product can count as installed. */
    Solvi::FileSystemsToSync writtenFileSystems;
    juce::CriticalSection stopReasonLock;
    juce::String stopReason;

    JUCE_DECLARE_NON_COPYABLE (DownloadJob)
};
