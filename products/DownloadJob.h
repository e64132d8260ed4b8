// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/ProductManager.h"

#include <atomic>

/** Fetches one product: its file list, then every missing or wrong file through the
    shared multiplexed transfer object, at most five attempts, then a quick verification.

    Each body streams into a hidden temporary file beside its target while its CRC-32C
    is computed; only a file whose size and checksum match the file list is renamed
    into place, so a target path never holds a partly written file.
*/
class ProductManager::DownloadJob final : public juce::ThreadPoolJob
{
public:
    /** Queues the product (message thread, inside ProductManager::download). */
    DownloadJob (ProductManager& manager, int productId);

    /** Posts the download end to the message thread. */
    ~DownloadJob() override;

    JobStatus runJob() override;

    int getProductId() const noexcept { return productId; }

    std::atomic<bool> cancelled { false };
    std::atomic<bool> removeFiles { false };

    /** Attempts per file list, and per file inside the transfer object. */
    static constexpr int maxAttempts = 5;

private:
    class FileSink;

    juce::String fetchFileList();
    void processFileList (const juce::String& text);
    bool downloadFiles();
    void addUrl (product::Filesystem::File& file, const juce::String& url);
    void completeFile (product::Filesystem::File& file, FileSink& sink, const juce::String& url);
    void failDownload (bool cancelAllDownloads, bool permissionError);
    bool shouldStop() const { return cancelled || shouldExit(); }

    ProductManager& manager;
    const int productId;
    product::Instance& product;
    const juce::String cookieHeader;
    bool failed = false;
    bool httpGaveUp = false;

    JUCE_DECLARE_NON_COPYABLE (DownloadJob)
};
