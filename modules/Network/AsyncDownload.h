// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/BodyLimits.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace Solvi
{
class CurlInputStream;

/** One GET on its own thread, started at once; the whole body arrives on the message
    thread. Success means the request could be made and its body was no longer than
    `maxBodyBytes`, whatever the HTTP status: the caller judges the data. Destroying the
    object abandons the request within about 100 ms.
*/
class AsyncDownload final : private juce::Thread,
                            private juce::AsyncUpdater
{
public:
    using Callback = std::function<void (AsyncDownload&, const juce::MemoryBlock& data, bool success)>;

    AsyncDownload (const juce::URL& url, Callback onComplete, int timeoutMs,
                   juce::int64 maxBodyBytes = BodyLimits::serverReply);
    ~AsyncDownload() override;

    const juce::URL& getUrl() const noexcept { return url; }

    /** The reply's X-Solvi-Signature header (empty when unsigned), for the callback. */
    const juce::String& getSignature() const noexcept { return signature; }

private:
    void run() override;
    void handleAsyncUpdate() override;

    const juce::URL url;
    Callback onComplete;
    const int timeoutMs;
    const juce::int64 maxBodyBytes;
    bool success = false;
    juce::MemoryBlock data;
    juce::String signature;
    std::unique_ptr<CurlInputStream> stream;
    juce::CriticalSection streamLock;

    JUCE_DECLARE_NON_COPYABLE (AsyncDownload)
};
} // namespace Solvi
