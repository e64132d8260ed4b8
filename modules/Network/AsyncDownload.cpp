// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/AsyncDownload.h"

#include "common/DocumentSignature.h"
#include "common/LogRedaction.h"
#include "diagnostics/Logging.h"
#include "modules/Network/CurlInputStream.h"

namespace Solvi
{
// Runs one GET on a worker thread and hands the result to the callback on the message thread. The
// worker fills data, success and signature before it triggers the async update, so
// handleAsyncUpdate() finds them complete. streamLock covers the creation of the stream against
// the destructor, which cancels it to unblock the worker.
AsyncDownload::AsyncDownload (const juce::URL& u, Callback callback, int timeout, juce::int64 maxBytes)
    : juce::Thread ("AsyncDownload"), url (u), onComplete (std::move (callback)), timeoutMs (timeout), maxBodyBytes (maxBytes)
{
    startThread();
}

AsyncDownload::~AsyncDownload()
{
    // Comes before the cancel, so that a worker whose connect fails because of it sees the exit
    // request and neither logs an error nor posts a result.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }
    stopThread (100);
    // Has to follow stopThread(): a worker still running could trigger another update after this
    // one was withdrawn.
    cancelPendingUpdate();
}

void AsyncDownload::run()
{
    if (url.isLocalFile())
    {
        // The size is compared first, so a local file over the limit is not loaded.
        success = url.getLocalFile().getSize() <= maxBodyBytes && url.getLocalFile().loadFileAsData (data);
        triggerAsyncUpdate();
        return;
    }

    // The stream is made here rather than through createInputStream, so that the
    // destructor can cancel it while it is still connecting.
    {
        const juce::ScopedLock sl (streamLock);
        stream = std::make_unique<CurlInputStream> (url, false);
        stream->setTimeout (timeoutMs);
        stream->setMaxRedirects (5);
        stream->setMaxBodyBytes (maxBodyBytes);
    }

    success = stream->connect (nullptr) && stream->isUsable();

    if (! success && ! threadShouldExit())
        log ("Failed to download: " + addressForLog (url.toString (false)) + " " + stream->getErrorText(), logError);

    if (success && ! threadShouldExit())
    {
        auto body = readBody (*stream, maxBodyBytes);
        success = body.has_value();

        if (success)
        {
            data = std::move (*body);
            signature = stream->getResponseHeaders().getValue (Signing::headerName, {}).trim();
        }
        else
            log ("Failed to download: " + addressForLog (url.toString (false)) + " " + bodyTooLargeText (maxBodyBytes), logError);
    }

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void AsyncDownload::handleAsyncUpdate()
{
    if (onComplete)
        onComplete (*this, data, success);
}
} // namespace Solvi
