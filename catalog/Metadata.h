// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalog/ProductInstance.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace Solvi
{
class ServerLogin;
}

/** Product images and file lists, fetched when first needed and kept in the disk cache.

    Requests are collected on the message thread; once per message-loop turn each kind of
    request still waiting goes, as one batch, to a new worker thread that runs the batch
    as parallel transfers. Completions run on the worker under the message-thread lock.
*/
class Metadata final : private juce::AsyncUpdater
{
public:
    /** What the service needs of the product manager. Called on the message thread, or
        on a worker while it holds the message-thread lock. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The product with this id, or null when it no longer exists. */
        virtual product::Instance* findProduct (int id) = 0;

        /** A file-list request was queued (+1) or has ended (-1). */
        virtual void fileListRequestsChanged (int delta) = 0;

        /** A fresh file list is in the cache: load it and queue a quick verification. */
        virtual void cachedFileListArrived (int id) = 0;
    };

    struct Request
    {
        int id = 0;                    // product id for file lists, 0 for images
        juce::String url;
        juce::File target;
        std::function<void()> callback;
    };

    Metadata (Host& host, Solvi::ServerLogin& serverLogin);

    /** Stops every worker and waits for it. */
    ~Metadata() override;

    //==============================================================================
    /** Queues a download of the image unless the cached copy is as new as the URL says;
        the callback runs after a successful download. */
    void requestIcon (const juce::String& url, std::function<void()> callback);

    /** True when the cached file list is current (the caller applies it itself); else
        queues its download and returns false. */
    bool requestProductJson (const product::Instance& product, std::function<void()> callback);

    /** Brings the product's file list to the host, and with it the check of its files: a
        current cached list at once, else once it is downloaded. */
    void requestFileList (const product::Instance& product);

    //==============================================================================
    /** The cache name of an image URL: the last path part, without its first "_"-part
        unless it is an SVG, and without its "_<version>". */
    static juce::String imageCacheName (const juce::String& url);

    /** The version of an image URL: the number between its last "_" and last ".". */
    static juce::int64 imageVersion (const juce::String& url);

    static juce::File imageCacheFile (const juce::String& url);
    static juce::File fileListCacheFile (int productId);

    /** Whether the cached file list's last_modification equals `lastModification`: a byte
        scan, not a parse, as the file may be missing or short. */
    static bool isCachedFileListCurrent (const juce::File& cacheFile, const juce::String& lastModification);

private:
    class RequestThread;
    class IconRequestThread;
    class JsonRequestThread;

    void handleAsyncUpdate() override;

    Host& host;
    Solvi::ServerLogin& serverLogin;
    std::vector<Request> pendingImages, pendingFileLists;
    juce::OwnedArray<juce::Thread> threads;

    JUCE_DECLARE_NON_COPYABLE (Metadata)
};
