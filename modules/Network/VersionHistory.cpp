// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/VersionHistory.h"

#include "modules/Network/DownloadManager.h"
#include "modules/Network/ServerAddresses.h"

#include <juce_events/juce_events.h>

namespace Solvi
{
namespace
{
    /** The threads of the requests in flight. Their owner is deleted with the framework,
        which stops and joins them, so none runs on into the process's exit while the
        libraries it uses are torn down. */
    class VersionHistoryRequests final : public juce::DeletedAtShutdown
    {
    public:
        VersionHistoryRequests() = default;
        ~VersionHistoryRequests() override { clearSingletonInstance(); }

        DownloadManager downloads { 10000, 1000 };

        JUCE_DECLARE_SINGLETON (VersionHistoryRequests, false)
        JUCE_DECLARE_NON_COPYABLE (VersionHistoryRequests)
    };

    JUCE_IMPLEMENT_SINGLETON (VersionHistoryRequests)
} // namespace

void fetchVersionHistory (const juce::String& family, const juce::String& version,
                          std::function<void (const juce::String& markdown)> onMessageThread)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onMessageThread != nullptr);

    const auto form = "family=" + juce::URL::addEscapeChars (family, true)
                    + "&version=" + juce::URL::addEscapeChars (version, true);

    VersionHistoryRequests::getInstance()->downloads.startAsyncDownload (
        accountServerUrl() + "/version/", form,
        [onMessageThread] (const DownloadManager::DownloadResult& result)
        {
            // An error page is no history: the caller shows its connection message instead.
            onMessageThread (result.ok ? result.data.toString() : juce::String());
        });
}
} // namespace Solvi
