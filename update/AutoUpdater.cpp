// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/AutoUpdater.h"

#include "common/ServerJson.h"
#include "modules/Network/AsyncDownload.h"
#include "diagnostics/Logging.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/JsonReply.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/SignedDocuments.h"
#include "platform/SystemInfo.h"
#include "update/InstallerFile.h"
#include "SolviVersion.h"

#include <nlohmann/json.hpp>

namespace
{
/** Whether a saved installer is the one the update document named; one that is not is
    removed with its private folder, unrun. Without a digest there is nothing to hold it to. */
bool matchesDigest (const juce::File& installer, const std::optional<Solvi::Sha256::Digest>& sha256)
{
    if (! sha256 || Solvi::Sha256::ofFile (installer.getFullPathName().toStdString()) == sha256)
        return true;
    Solvi::log ("Not run, the installer's SHA-256 does not match the update document: " + installer.getFullPathName(),
                Solvi::logError);
    installer.getParentDirectory().deleteRecursively();
    return false;
}
} // namespace

//==============================================================================
/** Fetches, saves and starts the installer on its own thread and reports on the message
    thread. Destroying it abandons the transfer and drops a report not yet delivered. */
class AutoUpdater::InstallerDownload final : private juce::Thread,
                                             private juce::AsyncUpdater
{
public:
    InstallerDownload (const juce::URL& address, std::optional<Solvi::Sha256::Digest> digest, std::function<void (bool)> onFinished)
        : juce::Thread ("Update installer"), url (address), sha256 (digest), finished (std::move (onFinished))
    {
        startThread();
    }

    ~InstallerDownload() override
    {
        // The flag goes up before the lock is taken, and run() tests it under the same lock before
        // making the stream. So either the stream exists and is cancelled here, or run() sees the
        // flag and makes none.
        signalThreadShouldExit();
        {
            const juce::ScopedLock sl (streamLock);
            if (stream != nullptr)
                stream->cancel();
        }
        stopThread (10000);
        // Comes last because the thread can still post a report until it has stopped.
        cancelPendingUpdate();
    }

private:
    void run() override
    {
        if (InstallerFile::isAcceptableAddress (url))
        {
            {
                const juce::ScopedLock sl (streamLock);
                if (threadShouldExit())
                    return;
                stream = std::make_unique<Solvi::CurlInputStream> (url, false);
            }

            const auto installer = InstallerFile::save (*stream);
            started = ! threadShouldExit() && installer != juce::File() && matchesDigest (installer, sha256)
                      && InstallerFile::start (installer);
        }

        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override { finished (started); }

    const juce::URL url;
    const std::optional<Solvi::Sha256::Digest> sha256;
    const std::function<void (bool)> finished;
    juce::CriticalSection streamLock;
    std::unique_ptr<Solvi::CurlInputStream> stream;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (InstallerDownload)
};

//==============================================================================
AutoUpdater::AutoUpdater()
    : AutoUpdater (SOLVI_APP_VERSION, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); })
{
}

AutoUpdater::AutoUpdater (const juce::String& versionToReport, std::function<void()> quitAction)
    : version (versionToReport), quit (std::move (quitAction))
{
}

AutoUpdater::~AutoUpdater()
{
    // Expires the token held by answers already queued, so none of them calls back after
    // destruction.
    alive.reset();
    stopRequests();
}

void AutoUpdater::stopRequests()
{
    // Both kinds of request are dropped, so starting one ends the other as well as an earlier one
    // of its own kind.
    download.reset();
    installerDownload.reset();
}

//==============================================================================
juce::URL AutoUpdater::buildRequest() const
{
    return juce::URL (Solvi::contentServerUrl() + "/update/" + version + "/")
        .withParameter ("os", Solvi::platformWord)
        .withParameter ("os-version", Solvi::getWindowsVersion())
        .withParameter ("arch", Solvi::isArm64Machine() ? "arm" : "x64");
}

namespace
{
/** The installer address a parsed reply names; see readReply(). */
juce::URL readDocument (const nlohmann::json& reply, const AutoUpdater::VersionCallback& onVersion)
{
    if (! reply.is_object())
        return {};

    const auto textMember = [&reply] (const char* name)
    {
        const auto it = reply.find (name);
        return it != reply.end() && it->is_string() ? juce::String::fromUTF8 (it->get<std::string>().c_str())
                                                    : juce::String();
    };

    const auto offered = textMember ("version");
    const auto address = textMember ("url_linux");

    if (offered.isNotEmpty() && address.isNotEmpty() && onVersion)
        onVersion (offered);

    return address.isEmpty() ? juce::URL() : juce::URL (address);
}

/** The installer's SHA-256 the reply gives, if any. */
std::optional<Solvi::Sha256::Digest> installerDigest (const nlohmann::json& reply)
{
    const auto it = reply.is_object() ? reply.find ("sha256") : reply.end();
    return it != reply.end() && it->is_string() ? Solvi::Sha256::fromHex (it->get_ref<const std::string&>()) : std::nullopt;
}

/** Whether the pinned keys take the reply (always, when none is pinned). */
bool acceptedUpdateDocument (std::string_view body, const juce::String& signature)
{
    // The application's updates are the same for every account.
    return Solvi::checkSignedDocument ("the update document", "update", body, signature, {}).accepted;
}
} // namespace

juce::URL AutoUpdater::readReply (const juce::String& text, const VersionCallback& onVersion)
{
    return readDocument (Solvi::parseServerJson (text), onVersion);
}

//==============================================================================
void AutoUpdater::checkForUpdatesAsync (VersionCallback callback)
{
    jassert (callback != nullptr);
    stopRequests();
    alive = std::make_shared<bool> (true);

    download = std::make_unique<Solvi::AsyncDownload> (
        buildRequest(),
        [this, callback] (Solvi::AsyncDownload& source, const juce::MemoryBlock& data, bool success)
        {
            juce::String answer;
            updateUrl = {};
            installerSha256.reset();
            if (success && acceptedUpdateDocument ({ static_cast<const char*> (data.getData()), data.getSize() }, source.getSignature()))
            {
                const auto document = Solvi::parseServerJson (data.toString());
                updateUrl = readDocument (document, [&answer] (const juce::String& offered) { answer = offered; });
                installerSha256 = installerDigest (document);
            }

            // An installer without a version still has to end the waiting start-up flow:
            // it goes on as if there were no update. The answer is delivered after this
            // completion has returned, so the callback may start a new check.
            juce::MessageManager::callAsync ([token = std::weak_ptr<bool> (alive), callback, answer]
                                             {
                                                 if (! token.expired())
                                                     callback (answer);
                                             });
        },
        checkTimeoutMs);
}

void AutoUpdater::updateNowAsync (UpdateCallback callback)
{
    stopRequests();

    installerDownload = std::make_unique<InstallerDownload> (updateUrl, installerSha256, [this, callback] (bool started)
                                                             {
                                                                 if (started)
                                                                     quit();
                                                                 if (callback)
                                                                     callback (started);
                                                             });
}

bool AutoUpdater::isUpdateAvailable()
{
    // Every download waits for this answer, so it is bounded like the check at start-up,
    // and read only until its JSON is whole: a reply whose end is late holds nothing up.
    const auto reply = Solvi::fetchJson (buildRequest(), {}, checkTimeoutMs, checkTimeoutMs, Solvi::BodyLimits::serverReply);

    if (! reply.hasDocument())
        Solvi::log ("Update check failed: " + reply.problem(), Solvi::logWarning);

    const auto accepted = reply.hasDocument() && acceptedUpdateDocument (reply.body, reply.signature);
    updateUrl = accepted ? readDocument (reply.document, {}) : juce::URL();
    installerSha256 = accepted ? installerDigest (reply.document) : std::nullopt;
    return updateUrl != juce::URL();
}

juce::String AutoUpdater::updateNow()
{
    return install (updateUrl);
}

juce::String AutoUpdater::install (const juce::URL& url)
{
    if (! InstallerFile::isAcceptableAddress (url))
        return "the installer's address is not https";

    Solvi::CurlInputStream stream (url, false);
    const auto installer = InstallerFile::save (stream);

    if (installer == juce::File())
        return "the installer did not arrive whole";

    if (! matchesDigest (installer, installerSha256))
        return "the installer's SHA-256 does not match the update document";

    if (! InstallerFile::start (installer))
        return "the installer could not be started";

    quit();
    return {};
}
