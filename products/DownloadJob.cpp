// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/DownloadJob.h"

#include "catalog/CatalogParsing.h"
#include "catalog/Metadata.h"
#include "common/ByteFormat.h"
#include "common/Crc32c.h"
#include "common/ServerJson.h"
#include "common/LogRedaction.h"
#include "diagnostics/Logging.h"
#include "modules/Network/JsonReply.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Drives.h"
#include "modules/Network/SignedDocuments.h"
#include "products/ContentFolders.h"
#include "products/FileCheck.h"
#include "products/FileListHandoff.h"
#include "products/InstallJobs.h"
#include "products/PartFileCommits.h"
#include "products/PartFileSink.h"
#include "products/PluginLocations.h"
#include "products/ProductEvents.h"
#include "products/ProductSet.h"
#include "products/ProgressReports.h"
#include "products/VerifyJob.h"
#include "products/WorkQueue.h"
#include "SolviVersion.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

using Solvi::log;

namespace
{
/** The process's file-creation mask, read without setting it (umask() would change it for
    every thread for a moment); all bits set when it cannot be read. */
mode_t readCreationMask()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Umask:", 0) == 0)
            return (mode_t) std::strtoul (line.c_str() + 6, nullptr, 8);
    return 0777;
}

/** Why a file-list reply did not arrive whole, or empty when it did; `worthRetrying` tells a
    reply lost or refused for the moment from one that will not be different next time. */
juce::String arrivalProblem (const Solvi::JsonReply& reply, bool& worthRetrying)
{
    worthRetrying = false;

    if (reply.status == 0)
    {
        worthRetrying = true;
        return "the file list did not arrive: " + reply.problem();
    }

    if (reply.status < 200 || reply.status >= 300)
    {
        worthRetrying = reply.status >= 500 || reply.status == 429;
        auto problem = "the file list did not arrive: HTTP " + juce::String (reply.status);
        const auto document = reply.hasDocument() ? reply.document : Solvi::parseServerJson (reply.body);
        if (document.is_object() && document.value ("message", nlohmann::json()).is_string())
            problem << " (" << juce::String::fromUTF8 (document["message"].get<std::string>().c_str()) << ")";
        return problem;
    }

    if (reply.body.empty() && ! reply.hasDocument() && reply.transportError.isNotEmpty())
    {
        worthRetrying = true;
        return "the file list did not arrive whole: " + reply.transportError;
    }

    if (reply.body.empty())
        return "the file list did not parse: " + (reply.hasDocument() ? juce::String ("not a JSON object") : reply.bodyError);

    return {};
}

/** Reads an arrived (and accepted) file list's text into `list`, and its copy without the
    download addresses into `cached`; empty, or why it cannot be used. All or nothing: a list
    that cannot be applied never replaces the one the product has. */
juce::String readingProblem (const std::string& body, std::optional<product::FileList>& list, std::string& cached)
{
    list = product::readFileList (body.data(), body.size(), &cached);
    if (list)
        return {};

    // Only now, and only for the words, is the text parsed whole.
    const auto document = Solvi::parseServerJson (body);
    if (document.is_object())
        return "the file list did not apply: an entry is malformed";
    return "the file list did not parse: " + juce::String (document.is_discarded() ? "not JSON" : "not a JSON object");
}
} // namespace

//==============================================================================
DownloadJob::DownloadJob (JobHost& owner, int id, const juce::String& cookies, const juce::String& accountName)
    : juce::ThreadPoolJob ("DownloadJob"),
      host (owner),
      productId (id),
      product (owner.getProducts().get (id)),
      productName (product.name),
      cookieHeader (cookies),
      account (accountName)
{
    auto& queue = host.getWorkQueue();
    queue.forgetFailure (productId);

    const juce::ScopedLock sl (queue.getLock());
    product.downloadUrls.clear();
    queue.add (product, WorkQueue::Work::download);

    product.jobState = queued;
    host.getEvents().downloadQueued (productId);
    host.getEvents().productStateChanged (productId);

    for (auto& file : product.files)
        if (! file.ok || isInstaller (file.path))
        {
            file.batchMark = queue.getBatchNumber();
            file.downloaded = 0;
        }
}

DownloadJob::~DownloadJob()
{
    // A job that never ran, or was interrupted by a pool that was emptied, has not
    // succeeded either: it ends cancelled, with the reason it was given.
    if (! succeeded)
        endWithFailure (stopReasonOr ("stopped before it finished"));

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;

    host.downloadEnded (productId, ! succeeded, removeFiles);
}

void DownloadJob::setStopReason (const juce::String& reason)
{
    const juce::ScopedLock sl (stopReasonLock);
    stopReason = reason;
}

juce::String DownloadJob::stopReasonOr (const juce::String& fallback) const
{
    const juce::ScopedLock sl (stopReasonLock);
    return stopReason.isNotEmpty() ? stopReason : fallback;
}

void DownloadJob::endWithFailure (const juce::String& reason)
{
    if (! failureReported.exchange (true))
        host.getWorkQueue().reportFailure (productId, productName, reason);
}

juce::ThreadPoolJob::JobStatus DownloadJob::runJob()
{
    std::string cachedList;
    if (! fetchFileList (cachedList) || ! processFileList (std::move (cachedList)))
        return jobHasFinished;

    const auto brokenContent = [this]
    {
        return std::any_of (product.files.begin(), product.files.end(),
                            [] (const auto& f) { return ! isInstaller (f.path) && ! f.ok; });
    };

    for (int attempt = 1;; ++attempt)
    {
        log (product.name + ": Download Attempt " + juce::String (attempt), Solvi::logInfo);

        if (! downloadFiles())
        {
            log (product.name + ": Failed to download", Solvi::logError);
            break;
        }

        // Every file written in this attempt was checked (size and CRC) on its way to
        // disk, and the rest were checked before: no second pass over the disk is needed
        // to see what is still missing.
        if (! brokenContent() || shouldStop() || failed || attempt >= maxAttempts)
            break;
    }

    // The files reach the disk before anything can record the product as installed: a
    // power cut would otherwise leave empty or zero-filled files of the right size and
    // date, which the quick check takes for whole ones.
    if (! shouldExit() && ! failed)
        if (juce::String problem; ! writtenFileSystems.syncAll (problem))
        {
            log ("Sync failed: " + problem, Solvi::logError);
            failDownload (true, true, "could not write to disk: " + problem);
        }

    if (! shouldExit() && ! failed)
    {
        if (product.category != "main")
            VerifyJob::verify (host, productId, false, false, [this] { return shouldExit(); });

        if (brokenContent())
            failDownload (false, false, brokenFilesReason());
    }

    succeeded = ! failed && ! shouldStop();
    if (succeeded)
        log (product.name + ": Download completed successfully", Solvi::logInfo);

    return jobHasFinished;
}

juce::String DownloadJob::brokenFilesReason() const
{
    int broken = 0;
    for (const auto& file : product.files)
        broken += ! isInstaller (file.path) && ! file.ok ? 1 : 0;

    auto reason = httpGaveUp ? juce::String ("the server refused a file")
                             : juce::String (broken) + (broken == 1 ? " file is" : " files are") + " still missing or wrong after "
                                   + juce::String (maxAttempts) + " attempts";
    if (lastTransferProblem.isNotEmpty())
        reason << " (" << lastTransferProblem << ")";
    return reason;
}

bool DownloadJob::fetchFileList (std::string& cachedList)
{
    product.jobState = downloading;
    host.getEvents().downloadStarted (productId);
    host.getEvents().productStateChanged (productId);

    const juce::URL url (Solvi::contentServerUrl() + "/products/urls/" + SOLVI_APP_VERSION + "/" + Solvi::platformWord + "/"
                         + juce::String (productId) + "/");
    juce::String problem;

    for (int attempt = 1; attempt <= fileListAttempts && ! shouldStop(); ++attempt)
    {
        if (attempt > 1)
            for (auto waited = 0; waited < fileListRetryPauseMs && ! shouldStop(); waited += 10)
                juce::Thread::sleep (10);

        if (shouldStop())
            break;

        // Read only until the document is whole: a reply whose end is late holds nothing up.
        auto reply = Solvi::fetchJsonText (url, cookieHeader, 5000);
        bool worthRetrying = false;
        problem = arrivalProblem (reply, worthRetrying);

        // A list the pinned keys refuse is not asked for again, nor read: the same server
        // would hand over the same list.
        if (problem.isEmpty())
        {
            const auto verdict = Solvi::checkSignedDocument ("the file list of " + productName,
                                                             "address-list/" + std::to_string (productId), reply.body,
                                                             reply.signature, account);
            problem = verdict.refusal;
            listSigned = verdict.keyId.isNotEmpty();
        }

        std::optional<product::FileList> list;
        if (problem.isEmpty())
            problem = readingProblem (reply.body, list, cachedList);

        if (problem.isEmpty())
        {
            // One read gives the list the message thread applies and the cached copy; the
            // text goes before either is used, so that for 100,000 files no two large
            // forms of the list are alive at once beyond the read itself.
            reply = {};
            if (host.handOverFileList (product, std::move (list), false))
                return true;
        }

        if (! worthRetrying)
            break;
    }

    endWithFailure (problem.isNotEmpty() ? problem : stopReasonOr ("stopped before the file list arrived"));
    failed = true;
    host.getEvents().downloadFailed (productId, host.getWorkQueue().getFailureReason (productId));
    return false;
}

bool DownloadJob::processFileList (std::string cached)
{
    // The cached copy, which leaves out the download addresses, is written while the
    // message thread applies the list.
    const auto cacheFile = Metadata::fileListCacheFile (productId);
    cacheFile.getParentDirectory().createDirectory();
    if (! cacheFile.replaceWithData (cached.data(), cached.size()))
        log ("Write failed: " + cacheFile.getFullPathName(), Solvi::logError);
    cached = {};

    if (! host.getFileLists().waitFor (product, [this] { return shouldExit(); }))
    {
        if (! shouldExit())
        {
            endWithFailure ("the file list was not applied within " + juce::String (host.getFileLists().getWaitLimit()) + " ms");
            failed = true;
            host.getEvents().downloadFailed (productId, host.getWorkQueue().getFailureReason (productId));
        }
        return false;
    }

    product.lastSummedBytes = 0;
    host.getFileCheck().check (product, false, true, [this] { return shouldExit(); });

    int count = 0;
    auto& queue = host.getWorkQueue();
    const juce::ScopedLock sl (queue.getLock());
    for (auto& file : product.files)
    {
        if (! isInstaller (file.path) && file.ok)
            file.downloaded = file.size;

        if (! file.ok)
        {
            file.batchMark = queue.getBatchNumber();
            ++count;
        }
    }

    if (count > 0)
        log (juce::String (count) + " files queued for download ", Solvi::logInfo);

    return true;
}

bool DownloadJob::downloadFiles()
{
    auto& queue = host.getWorkQueue();
    auto& transfers = queue.getTransfers();
    httpGaveUp = false;
    transfers.onSpeed = [&queue] (double bytesPerSecond) { queue.setCurrentSpeed (bytesPerSecond); };
    transfers.onHttpError = [this] (int status)
    {
        if (status != 404 && status < 499)
        {
            httpGaveUp = true;
            return true;
        }
        return false;
    };
    transfers.shouldAbort = [this] { return shouldStop() || failed; };
    transfers.maxAttempts = maxAttempts;
    transfers.setMaxParallel (8);

    // Wanted files in a random order; each is resolved and handed to the transfer object
    // only as a free place for it comes near, so the first bytes are asked for at once.
    std::vector<std::pair<product::Filesystem::File*, juce::String>> list;
    for (auto& file : product.files)
    {
        if (! isInstaller (file.path) && file.ok)
            continue;

        const auto url = product.downloadUrls.find (file.checksum);
        if (url == product.downloadUrls.end())
        {
            log ("Download URL missing for: " + file.path, Solvi::logError);
            lastTransferProblem = "no download address for " + file.path;
            continue;
        }

        list.emplace_back (&file, url->second);
    }

    auto& random = juce::Random::getSystemRandom();
    for (auto m = (int) list.size(); m >= 2; --m)
        std::swap (list[(size_t) m - 1], list[(size_t) random.nextInt (m)]);

    transfersRunning = (int) list.size();
    creationMask = readCreationMask();
    PathCheckCache cache;
    size_t next = 0;
    transfers.refill = [&]
    {
        for (auto added = 0; added < 16 && next < list.size(); ++next)
        {
            auto& [file, url] = list[next];

            // A path that would leave its folder is refused (and logged) here, so it is
            // never fetched; the path checked is the one written to.
            const auto target = host.getContentFolders().resolveServerPath (file->path, &cache);
            if (target == juce::File())
            {
                --transfersRunning;
                continue;
            }

            addUrl (*file, url, target, cache.lastFile.kind == PathCheckCache::FileStatus::folderAbsent);
            ++added;
        }
    };

    PartFileCommits commitsOfThisAttempt;
    commits = &commitsOfThisAttempt;
    transfers.run();
    // Every file received is in place (or has failed) before anyone looks at the states.
    commitsOfThisAttempt.finishAll();
    commits = nullptr;

    transfers.refill = nullptr;
    transfers.shouldAbort = nullptr;
    transfers.onSpeed = nullptr;
    if (const auto error = transfers.takeErrorText(); error.isNotEmpty())
        log (error, Solvi::logError);

    queue.releaseTransfersAfterLastDownload();

    return ! httpGaveUp;
}

void DownloadJob::addUrl (product::Filesystem::File& file, const juce::String& url, const juce::File& target,
                                          bool folderAbsent)
{
    auto sink = std::make_shared<PartFileSink> (target, file.size, folderAbsent, creationMask);
    // What is run is held to the strong hash whenever the list gives one, signed or not.
    if (file.sha256 && (listSigned || isInstaller (file.path)))
        sink->hashWithSha256 (*file.sha256);

    host.getWorkQueue().getTransfers().add (url, [this, &file, sink, url] (Solvi::MultiplexedCurl::Transfer& transfer)
                            {
                                if (sink->takeOversizeFlag())
                                    log ("wrong size: " + Solvi::addressForLog (url) + " (expected: "
                                             + juce::String (file.size) + " / actual: more)",
                                         Solvi::logError);

                                if (sink->hasWriteFailed())
                                {
                                    if (sink->ranOutOfSpace())
                                    {
                                        stopForFullDisk (sink->getTarget());
                                    }
                                    else if (! failed)
                                    {
                                        log ("Write failed: " + sink->getTarget().getFullPathName(), Solvi::logError);
                                        failDownload (true, ! isInstaller (file.path),
                                                      "can not write " + sink->getTarget().getFullPathName());
                                    }
                                    file.downloaded = 0;
                                    return;
                                }

                                if (! transfer.finished)
                                {
                                    file.downloaded = transfer.offset + transfer.bytes;
                                }
                                else
                                {
                                    if (transfer.errorText.isNotEmpty())
                                    {
                                        log (transfer.errorText + ": " + file.path, Solvi::logError);
                                        lastTransferProblem = transfer.errorText + ": " + file.path;
                                    }

                                    if (transfer.ok)
                                        completeFile (file, sink, url);
                                    else
                                        file.downloaded = 0;
                                }

                                // Summing up the progress walks all the product's files: at most
                                // every 20 ms, and at the end of the last file. At every file's
                                // end it would cost thousands of small files a walk each.
                                const auto now = juce::Time::getMillisecondCounter();
                                const auto lastEnded = transfer.finished && --transfersRunning == 0;
                                if (lastEnded || now - lastProgressUpdate >= 20)
                                {
                                    lastProgressUpdate = now;
                                    host.getProgress().downloadProgressed (product);
                                }
                            },
                            {}, sink);
}

void DownloadJob::completeFile (product::Filesystem::File& file, const std::shared_ptr<PartFileSink>& sinkPointer, const juce::String& url)
{
    auto& sink = *sinkPointer;
    const auto shownUrl = Solvi::addressForLog (url);

    if (sink.size() != file.size)
    {
        sink.discard();
        file.downloaded = 0;
        log ("wrong size: " + shownUrl + " (expected: " + juce::String (file.size) + " / actual: " + juce::String (sink.size())
                 + ")",
             Solvi::logError);
        lastTransferProblem = "wrong size: " + file.path;
        return;
    }

    file.ok = false;

    if (isInstaller (file.path) && isPluginInstalledInVersion (product, host.getContentFolders().getVst2Folder()))
    {
        sink.discard();
        file.downloaded = file.size;
        return;
    }

    // Installers are checked like content: nothing unverified is ever written or run.
    // A resumed part that was not the start of this file ends here too: it is removed, so
    // that the next attempt fetches the file whole.
    if (sink.crc() != file.checksum)
    {
        sink.discard();
        log ("wrong crc: " + shownUrl + " (expected: " + juce::String::toHexString ((int) file.checksum)
                 + " / actual: " + juce::String::toHexString ((int) sink.crc()) + ")",
             Solvi::logError);
        lastTransferProblem = "wrong checksum: " + file.path;
        file.downloaded = 0;
        return;
    }

    // The SHA-256, where one is wanted, is checked by the commit: a small body's on the
    // committing thread, which is where the hashing of thousands of them is best spent.
    const auto target = sink.getTarget();
    bool dateSet = true;

    if (isInstaller (file.path))
    {
        const auto outcome = sink.commit (0755, 0, dateSet);
        if (outcome == PartFileSink::Committed::wrongSha256)
        {
            refuseWrongSha256 (file, sink.sha256(), url);
            return;
        }
        if (outcome == PartFileSink::Committed::inPlace)
        {
            writtenFileSystems.add (target.getParentDirectory());
            file.ok = true;
            file.localSize = file.size;
            host.getWorkQueue().addInstallerJob (new StartInstallerJob (host, productId, target, file.sha256));
        }
        else if (sink.ranOutOfSpace())
        {
            stopForFullDisk (target);
        }
        else
        {
            log ("Write failed: " + target.getFullPathName(), Solvi::logError);
            failDownload (true, false, "can not write " + target.getFullPathName());
        }

        file.downloaded = file.size;
        return;
    }

    // Written, dated and renamed on the committing thread; the outcome comes back here.
    // The outcome is delivered after the commit has finished with the sink: its reason for
    // failing can be read then.
    commits->commit (sinkPointer, 0644, file.modificationTime, [this, &file, target, sinkPointer, url] (PartFileSink::Committed outcome, bool wasDateSet)
                     {
                         if (outcome == PartFileSink::Committed::wrongSha256)
                         {
                             refuseWrongSha256 (file, sinkPointer->sha256(), url);
                             return;
                         }

                         if (outcome != PartFileSink::Committed::inPlace)
                         {
                             if (sinkPointer->ranOutOfSpace())
                             {
                                 stopForFullDisk (target);
                             }
                             else
                             {
                                 log ("Write failed: " + target.getFullPathName(), Solvi::logError);
                                 failDownload (true, true, "can not write " + target.getFullPathName());
                             }
                             file.downloaded = 0;
                             return;
                         }

                         writtenFileSystems.add (target.getParentDirectory());
                         host.getFileCheck().setContentDamaged (productId, file.path, false);
                         if (! wasDateSet)
                             log ("Set date failed: " + target.getFullPathName(), Solvi::logError);

                         // A file whose date could not be set is one the quick check calls
                         // wrong; so is it here.
                         file.ok = wasDateSet;
                         file.localSize = file.size;
                         file.downloaded = file.size;
                     });
}

void DownloadJob::refuseWrongSha256 (product::Filesystem::File& file, const std::optional<Solvi::Sha256::Digest>& actual, const juce::String& url)
{
    log ("wrong sha-256: " + Solvi::addressForLog (url) + " (expected: " + Solvi::Sha256::toHex (*file.sha256)
             + " / actual: " + Solvi::Sha256::toHex (*actual) + ")",
         Solvi::logError);
    lastTransferProblem = "wrong SHA-256: " + file.path;
    file.downloaded = 0;
}

void DownloadJob::stopForFullDisk (const juce::File& target)
{
    if (failed)
        return;
    failed = true;

    // What the product still lacks is its missing files less the parts it keeps of them.
    juce::int64 missing = 0;
    PathCheckCache cache;
    for (const auto& file : product.files)
        if (! file.ok)
            missing += file.size - partFileFor (host.getContentFolders().resolveServerPath (file.path, &cache)).getSize();

    // The write that failed wanted a block at least, whatever the volume claims is free.
    const auto folder = target.getParentDirectory();
    const auto needed = juce::jmax<juce::int64> (4096, missing - folder.getBytesFreeOnVolume());
    const auto message = "Not enough space on " + Solvi::driveNameOf (folder) + " for " + productName + ": "
                         + Solvi::formatBytes (needed, 1000, 1, true) + " more needed";

    endWithFailure (message);
    host.spaceRanOut (productId, message, folder);
}

void DownloadJob::failDownload (bool cancelAllDownloads, bool permissionError, const juce::String& reason)
{
    // One failure report per download: later faults of the same job add nothing.
    if (failed)
        return;

    failed = true;
    endWithFailure (reason);

    if (host.getProducts().find (productId) == nullptr)
    {
        log ("Invalid product id: " + juce::String (productId), Solvi::logError);
        return;
    }

    if (! cancelled)
    {
        if (permissionError)
        {
            const auto folder = ContentFolders::getStoredLibraryFolder (product.family);
            host.getEvents().writeRefused (folder, product.name);
        }
        else
        {
            host.getEvents().errorReported ("Failed to download " + product.name.quoted() + ".");
        }
    }

    if (cancelAllDownloads)
        host.stopDownloads (host.getWorkQueue().getIds(), "stopped: the download of " + productName + " failed");
    else
        host.downloadFailed (productId);
}
