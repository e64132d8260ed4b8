// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/DownloadManager.h"

#include <nlohmann/json.hpp>

namespace Solvi
{
/** The session with the content server: signs in with user name and password or with
    the cookies of an earlier session, signs out, keeps the cookies in memory and on disk,
    keeps the user's names and picture on disk, and makes authenticated GET requests.

    Everything runs on the message thread; requests go through the session's own
    download manager. Session files are readable by their owner only.
*/
class ServerLogin final : private DownloadManager::Listener
{
public:
    using Callback = std::function<void (const DownloadManager::DownloadResult&)>;

    ServerLogin (const juce::File& dataFolder, const juce::String& productWord, const juce::String& serverUrl);
    ~ServerLogin() override;

    //==============================================================================
    /** Reads the names from the credentials file and the cookies from the cookies file. */
    void loadCredentials();

    /** "Cookie: a=1; b=2; " in name order, or empty without cookies. */
    juce::String getCookieHeader() const;

    /** Signs in; the callback gets the result after the reply has been processed. */
    int loginWithCredentials (const juce::String& user, const juce::String& password,
                              const juce::String& extraForm, Callback onDone);

    /** Signs in with the stored cookies; -1 (and nothing sent) when there are none. */
    int loginWithCookies (Callback onDone);

    int logout();

    /** An authenticated GET of a document up to the size of a catalog; the reply's
        cookies are kept when it succeeds. */
    int serverGet (const juce::String& url, Callback onDone);

    /** Stops listening and drops every request in flight. */
    void cancelRequests();

    //==============================================================================
    const juce::String& getUsername() const noexcept  { return username; }
    const juce::String& getFirstName() const noexcept { return firstName; }
    const juce::String& getFullName() const noexcept  { return fullName; }
    const juce::String& getLastError() const noexcept { return lastError; }
    const juce::File& getAvatarFile() const noexcept  { return avatarFile; }
    int getPendingRequestId() const noexcept          { return pendingRequestId; }
    const nlohmann::json& getCookies() const noexcept { return cookies; }

    /** Told of every request's progress: URL, bytes so far, total. */
    std::function<void (const juce::URL&, juce::int64, juce::int64)> onProgress;

    //==============================================================================
    /** A form value with everything but ASCII letters, digits and "_-.~" as %XX. */
    static juce::String escapeFormValue (const juce::String& value);

    /** The sign-in form: the extra text, then user name, password (only with a user name)
        and the MD5 of the cached picture (only when it has bytes). */
    static juce::String buildSignInForm (const juce::String& user, const juce::String& password,
                                         const juce::String& extraForm, const juce::MemoryBlock& avatar);

    /** Takes a sign-in or sign-out reply: on "success" every member named name_ext becomes
        the file name.ext in the data folder; on "error" the message becomes the last error. */
    void processReply (const juce::String& reply);

    /** Takes the joined Set-Cookie values of a reply: the jar is replaced, cookies with an
        expiry date are written to the cookies file. */
    void storeCookies (const juce::String& setCookie);

private:
    void downloadProgress (const juce::URL&, juce::int64 bytes, juce::int64 total, juce::int64) override;
    void writeReplyFile (const juce::String& key, const nlohmann::json& value);

    juce::File dataFolder;
    juce::String productWord, serverUrl;
    juce::String firstName, fullName, lastError, username;
    juce::File cookiesFile, credentialsFile, avatarFile;
    DownloadManager downloads { 3000, 1000 };
    int pendingRequestId = -1;
    nlohmann::json cookies = nlohmann::json::object();

    JUCE_DECLARE_NON_COPYABLE (ServerLogin)
};
} // namespace Solvi
