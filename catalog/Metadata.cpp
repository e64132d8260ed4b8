// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/Metadata.h"

#include "common/LogRedaction.h"
#include "common/PlainName.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BodyLimits.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "modules/Network/SignedDocuments.h"
#include "platform/Paths.h"
#include "SolviVersion.h"

#include <cstdlib>

using Solvi::log;
using Solvi::logError;

/** One batch of requests run as parallel transfers; the subclasses say what a finished
    transfer means. */
class Metadata::RequestThread : public juce::Thread
{
public:
    RequestThread (const juce::String& name, std::vector<Request> batch, juce::String agent, juce::String headers,
                   juce::int64 longestBody)
        : juce::Thread (name), requests (std::move (batch)), userAgent (std::move (agent)), cookieHeader (std::move (headers)),
          maxBodySize (longestBody)
    {
    }

    ~RequestThread() override
    {
        // Asks the thread to stop and waits without a time limit, because the transfer callbacks
        // use this object and its requests.
        stopThread (-1);
    }

    void run() override
    {
        Solvi::MultiplexedCurl curl (30);
        // Lets the transfers end early once the thread is told to exit, which keeps the wait in
        // the destructor short.
        curl.shouldAbort = [this] { return threadShouldExit(); };
        curl.maxBodySize = maxBodySize;
        // One body at its limit and as much again of the others: a server that sends
        // every picture at the limit at once cannot make the program hold thirty of them.
        curl.maxCollectedBytes = 2 * maxBodySize;

        // The JSON requests pass an empty agent and so leave curl.userAgent as it was.
        if (userAgent.isNotEmpty())
            curl.userAgent = userAgent;

        // The callbacks hold references to elements of `requests`, so the vector must not change
        // until run() is done.
        for (auto& request : requests)
            curl.add (request.url, [this, &request] (Solvi::MultiplexedCurl::Transfer& t)
            {
                if (! t.finished)
                    return;

                // Serialised with the user interface, which owns the products.
                const juce::MessageManagerLock lock (this);

                // The lock is given up when this thread is told to exit, so the message thread can
                // wait for it in the destructor without a deadlock. The result is then dropped.
                if (lock.lockWasGained())
                    finished (request, t);
            }, cookieHeader);

        curl.run();
    }

protected:
    // Called on the request thread while it holds the message manager lock, so an override may
    // touch products but holds up the user interface for as long as it runs.
    virtual void finished (const Request&, Solvi::MultiplexedCurl::Transfer&) = 0;

    static bool writeTarget (const Request& request, const std::vector<char>& data)
    {
        // The cache's subfolder may not exist yet on the first download.
        request.target.getParentDirectory().createDirectory();

        // JUCE writes a temporary file and then swaps it in, so a failed write leaves the old file
        // in place.
        if (request.target.replaceWithData (data.data(), data.size()))
            return true;

        log ("Write failed: " + request.target.getFullPathName(), logError);
        return false;
    }

private:
    std::vector<Request> requests;
    const juce::String userAgent, cookieHeader;
    const juce::int64 maxBodySize;
};

class Metadata::IconRequestThread final : public RequestThread
{
public:
    explicit IconRequestThread (std::vector<Request> batch)
        : RequestThread ("IconRequestThread", std::move (batch), "depot/" SOLVI_APP_VERSION, {}, Solvi::BodyLimits::image)
    {
    }

private:
    void finished (const Request& request, Solvi::MultiplexedCurl::Transfer& t) override
    {
        // The callback is not called for a failed download; whoever asked for the image hears
        // nothing.
        if (! t.ok)
        {
            log ("Failed to download: " + t.errorText + " " + Solvi::addressForLog (request.url), logError);
            return;
        }

        writeTarget (request, t.data);

        if (request.callback)
            request.callback();
    }
};

class Metadata::JsonRequestThread final : public RequestThread
{
public:
    JsonRequestThread (std::vector<Request> batch, Host& h, juce::String cookies, juce::String accountName)
        : RequestThread ("JsonRequestThread", std::move (batch), {}, std::move (cookies), Solvi::BodyLimits::fileList), host (h),
          account (std::move (accountName))
    {
    }

private:
    void finished (const Request& request, Solvi::MultiplexedCurl::Transfer& t) override
    {
        // The count balances the increment of every queued request, whatever became of
        // the product meanwhile.
        host.fileListRequestsChanged (-1);

        // Looked up again by id, since the product may have gone while the transfer ran.
        auto* product = host.findProduct (request.id);
        if (product == nullptr)
            return;

        // An empty body counts as a failure; replaceWithData() with no bytes would delete the
        // cached list.
        if (! t.ok || t.data.empty())
        {
            log ("Failed to download json for: " + product->name, logError);
            return;
        }

        // A refused list never reaches the cache: the product keeps the list it had.
        if (! Solvi::checkSignedDocument ("the file list of " + product->name, "file-list/" + std::to_string (request.id),
                                          { t.data.data(), t.data.size() }, t.signature, account)
                  .accepted)
            return;

        // The list must be in the cache before the host is told, because cachedFileListArrived()
        // is given only the id.
        if (! writeTarget (request, t.data))
            return;

        host.cachedFileListArrived (request.id);

        if (request.callback)
            request.callback();
    }

    Host& host;
    const juce::String account;
};

//==============================================================================
Metadata::Metadata (Host& h, Solvi::ServerLogin& login)
    : host (h), serverLogin (login)
{
}

Metadata::~Metadata()
{
    // Keeps handleAsyncUpdate() from starting new threads during the teardown.
    cancelPendingUpdate();

    // All threads are signalled first so that they wind down together; clear() then waits for one
    // after the other.
    for (auto* thread : threads)
        thread->signalThreadShouldExit();

    threads.clear();
}

// Takes the version, and for all but SVG files the part before the first "_", out of the name.
// "12_logo_big_1500.png" becomes "logo_big_1500.png" and then "logo_big.png", while
// "logo_1500.svg" becomes "logo.svg". A new version of an image therefore replaces the old one in
// the cache.
juce::String Metadata::imageCacheName (const juce::String& url)
{
    auto name = url.fromLastOccurrenceOf ("/", false, false);

    if (! name.endsWithIgnoreCase (".svg") && name.containsChar ('_'))
        name = name.fromFirstOccurrenceOf ("_", false, false);

    const auto extension = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false) : juce::String();
    const auto stem = name.containsChar ('_') ? name.upToLastOccurrenceOf ("_", false, false)
                                               : name.dropLastCharacters (extension.length());
    return stem + extension;
}

// The number between the last "_" and the last ".": 1500 for "logo_1500.png", and 0 when no digits
// stand there.
juce::int64 Metadata::imageVersion (const juce::String& url)
{
    const auto name = url.fromLastOccurrenceOf ("/", false, false);
    const auto number = name.fromLastOccurrenceOf ("_", false, false).upToLastOccurrenceOf (".", false, false);
    return (juce::int64) std::atoll (number.toRawUTF8());
}

juce::File Metadata::imageCacheFile (const juce::String& url)
{
    const auto name = imageCacheName (url);

    // The name comes from the catalog: it must stay a plain name in the cache.
    if (! Solvi::isPlainName (name))
        return {};

    return Solvi::Paths::cacheFolder().getChildFile ("images").getChildFile (name);
}

// Product 42 has its list in products/42.json. The test for a current list and the download both
// use this path.
juce::File Metadata::fileListCacheFile (int productId)
{
    return Solvi::Paths::cacheFolder().getChildFile ("products").getChildFile (juce::String (productId) + ".json");
}

// Searches the text for the first "last_modification" instead of parsing a document that may list
// very many files. A missing or unreadable file gives no text and so is not current.
bool Metadata::isCachedFileListCurrent (const juce::File& cacheFile, const juce::String& lastModification)
{
    juce::MemoryBlock bytes;
    cacheFile.loadFileAsData (bytes);

    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto key = text.find ("last_modification");
    if (key == std::string::npos)
        return false;

    // The value's quotes, not the closing quote of the key itself.
    auto from = key + 17;
    // 17 is the length of last_modification. In "last_modification":"abc" this steps past the
    // key's own closing quote, so the next two quotes found are those around abc.
    if (from < text.size() && text[from] == '"')
        ++from;

    const auto open = text.find ('"', from);
    const auto close = open == std::string::npos ? std::string::npos : text.find ('"', open + 1);
    if (close == std::string::npos)
        return false;

    const auto value = text.substr (open + 1, close - open - 1);
    // An empty value never counts as current, even if the catalog's is empty too.
    return ! value.empty() && juce::String::fromUTF8 (value.c_str()) == lastModification;
}

//==============================================================================
void Metadata::requestIcon (const juce::String& url, std::function<void()> callback)
{
    const auto target = imageCacheFile (url);

    if (target == juce::File())
    {
        log ("Refused image name: " + url, logError);
        return;
    }

    // The image's version is compared as seconds since the epoch with the time the cached file was
    // written; a file that is not there counts as 0.
    const auto cachedSeconds = target.existsAsFile() ? target.getLastModificationTime().toMilliseconds() / 1000 : 0;

    // A file written at second 2000 is current for version 1500. Nothing is requested then and the
    // callback is not called.
    if (cachedSeconds >= imageVersion (url))
        return;

    const auto address = url.startsWith ("/") ? Solvi::contentServerUrl() + url : url;
    // The id is 0 because an image request is never matched to a product.
    pendingImages.push_back ({ 0, address, target, std::move (callback) });
    // Several triggers before the message loop gets to them make one update, so requests made
    // together share one thread.
    triggerAsyncUpdate();
}

// True means the cached list is current and the callback will not be called; false means a request
// has been queued.
bool Metadata::requestProductJson (const product::Instance& product, std::function<void()> callback)
{
    const auto target = fileListCacheFile (product.id);

    if (isCachedFileListCurrent (target, product.lastModification))
        return true;

    // Raised for each queued request and lowered again in JsonRequestThread::finished().
    host.fileListRequestsChanged (+1);
    pendingFileLists.push_back ({ product.id,
                                  Solvi::contentServerUrl() + "/products/list/" + Solvi::platformWord + "/"
                                      + juce::String (product.id) + ".json",
                                  target, std::move (callback) });
    triggerAsyncUpdate();
    return false;
}

void Metadata::requestFileList (const product::Instance& product)
{
    // A downloaded list is handed over by the request itself; a current cached one, here.
    if (requestProductJson (product, {}))
        host.cachedFileListArrived (product.id);
}

void Metadata::handleAsyncUpdate()
{
    if (! pendingImages.empty())
    {
        auto* thread = threads.add (new IconRequestThread (std::move (pendingImages)));
        // A vector that was moved from has no guaranteed content; clear() makes it empty for the
        // next batch.
        pendingImages.clear();
        thread->startThread (juce::Thread::Priority::low);
    }

    if (! pendingFileLists.empty())
    {
        // The cookies and the account name are taken now and handed to the thread, so a batch
        // keeps the login it started with even if the user changes it meanwhile.
        auto* thread = threads.add (new JsonRequestThread (std::move (pendingFileLists), host, serverLogin.getCookieHeader(),
                                                             serverLogin.getUsername()));
        pendingFileLists.clear();
        thread->startThread (juce::Thread::Priority::low);
    }
}
