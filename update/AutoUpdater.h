// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Sha256.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

namespace Solvi
{
class AsyncDownload;
}

/** Asks the content server whether a newer build of the application exists for this
    machine and, on request, fetches that build's installer, starts it silently and ends
    the application. Which version is newer is the server's decision: any reply that
    names an installer is an update.
*/
class AutoUpdater
{
public:
    using VersionCallback = std::function<void (const juce::String& version)>;
    using UpdateCallback = std::function<void (bool succeeded)>;

    /** Asks on behalf of this build and ends the application by stopping the message loop. */
    AutoUpdater();

    /** Asks on behalf of `versionToReport` and ends the application through `quitAction`. */
    AutoUpdater (const juce::String& versionToReport, std::function<void()> quitAction);

    /** Abandons a request in flight; its completion is then never delivered. */
    ~AutoUpdater();

    //==============================================================================
    /** Starts the check and returns at once. `callback` (never empty) runs on the message
        thread with the offered version, or an empty text when there is no update or the
        request failed. Message thread. */
    void checkForUpdatesAsync (VersionCallback callback);

    /** Fetches and starts the installer the last check named, in the background; on
        success the application is ended. `callback` (may be empty) is told on the message
        thread whether the installer arrived and was started. Message thread. */
    void updateNowAsync (UpdateCallback callback);

    /** The check, blocking the calling thread. */
    bool isUpdateAvailable();

    /** The update, blocking the calling thread: on success the installer runs and the
        application is ended; on failure nothing is written or started, and the result
        says why ("the installer could not be started"). Empty on success. */
    juce::String updateNow();

    /** The address of the installer the last check named; empty when it named none. */
    const juce::URL& getUpdateUrl() const noexcept { return updateUrl; }

    /** The check's address with its query: "os", "os-version" and "arch". */
    juce::URL buildRequest() const;

    /** The installer address a reply names, or an empty address for anything else (a
        reply that is no JSON object, or lacks "url_linux"). `onVersion` (may be empty) is
        called with the version when the reply names both. */
    static juce::URL readReply (const juce::String& text, const VersionCallback& onVersion);

    /** The check's timeout in the background. */
    static constexpr int checkTimeoutMs = 5000;

private:
    class InstallerDownload;

    /** Downloads, saves and starts the installer, then quits; why it did not run, or empty. */
    juce::String install (const juce::URL& url);
    void stopRequests();

    const juce::String version;
    const std::function<void()> quit;
    std::unique_ptr<Solvi::AsyncDownload> download;
    std::unique_ptr<InstallerDownload> installerDownload;
    juce::URL updateUrl;
    std::optional<Solvi::Sha256::Digest> installerSha256; // of the installer the last check named

    // Answers already posted to the message thread are dropped once this is replaced or gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (AutoUpdater)
};
