// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/ServerLogin.h"

#include "common/Base64.h"
#include "common/OwnerOnlyFile.h"
#include "common/PlainName.h"
#include "common/ServerJson.h"
#include "diagnostics/Logging.h"

#include <openssl/evp.h>

namespace Solvi
{
namespace
{
    // Gives the digest as hex digits without separators (group size 0), 32 of them for MD5. A
    // failed digest gives an empty string.
    juce::String md5Hex (const juce::MemoryBlock& bytes)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;

        if (EVP_Digest (bytes.getData(), bytes.getSize(), digest, &length, EVP_md5(), nullptr) != 1)
            return {};

        return juce::String::toHexString (digest, (int) length, 0);
    }

    /** Splits joined Set-Cookie values: a comma separates two cookies only when an "="
        comes before the next "," or ";", so the comma of an Expires date stays. */
    juce::StringArray splitCookies (const juce::String& text)
    {
        juce::StringArray result;
        juce::String current;

        for (int i = 0; i < text.length(); ++i)
        {
            const auto c = text[i];

            if (c == ',')
            {
                // Looks ahead from the comma. In "a=1; Expires=Thu, 01 Jan, b=2" the text after
                // the first comma reaches the next comma without an "=", so that comma is kept;
                // after the second one "b=2" follows, so a new cookie starts there.
                int j = i + 1;
                while (j < text.length() && text[j] == ' ')
                    ++j;

                bool startsCookie = false;
                for (int k = j; k < text.length() && text[k] != ',' && text[k] != ';'; ++k)
                    if (text[k] == '=')
                    {
                        startsCookie = true;
                        break;
                    }

                if (startsCookie)
                {
                    result.add (current);
                    current.clear();
                    // The loop's ++i then lands on j, the first character of the new cookie, so
                    // the comma and the spaces after it belong to neither cookie.
                    i = j - 1;
                    continue;
                }
            }

            current += c;
        }

        // No comma follows the last cookie, so it is added here. An empty text therefore gives one
        // empty entry, not an empty list.
        result.add (current);

        for (auto& cookie : result)
            cookie = cookie.trimStart();

        return result;
    }
} // namespace

//==============================================================================
ServerLogin::ServerLogin (const juce::File& folder, const juce::String& word, const juce::String& url)
    : dataFolder (folder), productWord (word), serverUrl (url)
{
    downloads.setMaxDownloads (10);
    downloads.setThreadPriority (juce::Thread::Priority::low);
    downloads.setRetryLimit (0);
    downloads.addListener (this);

    // The path must be set before loadCredentials() reads it. The product word is part of the
    // credentials and cookies file names, so several products can share one data folder;
    // "avatar.png" is common to them.
    credentialsFile = dataFolder.getChildFile ("credentials_" + productWord + ".json");
    loadCredentials();
}

ServerLogin::~ServerLogin()
{
    // The callbacks of running requests capture this object, so they are cancelled before its
    // members go away.
    cancelRequests();
}

// Rebuilds the sign-in state from the data folder, also after a successful reply has rewritten the
// files. The cookies in memory are replaced by those on disk, so cookies that were never saved are
// lost here, and callers must choose their order with storeCookies() accordingly.
void ServerLogin::loadCredentials()
{
    username.clear();
    // Without readable credentials both paths stay empty: no cookies are then loaded or saved, and
    // no avatar is named at sign-in.
    cookiesFile = juce::File();
    avatarFile = juce::File();

    const auto text = credentialsFile.loadFileAsString();

    if (text.isNotEmpty())
    {
        // With exceptions switched off, damaged text gives a value that is no object, which is
        // treated like a missing file.
        const auto parsed = nlohmann::json::parse (text.toStdString(), nullptr, false);

        if (parsed.is_object())
        {
            auto field = [&parsed] (const char* key, const juce::String& fallback)
            {
                const auto it = parsed.find (key);
                return it != parsed.end() && it->is_string() ? juce::String::fromUTF8 (it->get<std::string>().c_str())
                                                             : fallback;
            };

            // Each name falls back to the one before it, so the order matters: a file holding just
            // "username": "ann" gives "ann" for all three.
            username = field ("username", {});
            firstName = field ("firstname", username);
            fullName = field ("fullname", firstName);
            cookiesFile = dataFolder.getChildFile ("cookies_" + productWord + ".json");
            avatarFile = dataFolder.getChildFile ("avatar.png");
        }
    }

    cookies = nlohmann::json::object();
    const auto stored = cookiesFile.loadFileAsString();

    if (stored.isNotEmpty())
    {
        auto parsed = nlohmann::json::parse (stored.toStdString(), nullptr, false);
        if (parsed.is_object())
            cookies = std::move (parsed);
    }
}

// Gives a complete header line, such as "Cookie: a=1; b=2; ", or an empty string without cookies,
// so that no bare "Cookie:" line is sent.
juce::String ServerLogin::getCookieHeader() const
{
    if (cookies.empty())
        return {};

    juce::String header ("Cookie: ");

    for (const auto& [name, cookie] : cookies.items())
    {
        // The cookies file may have been damaged: a value that is no text counts as empty.
        const auto* value = cookie.is_object() && cookie.contains ("value") ? cookie["value"].get_ptr<const std::string*>() : nullptr;
        header << juce::String::fromUTF8 (name.c_str()) << "=" << juce::String::fromUTF8 (value != nullptr ? value->c_str() : "") << "; ";
    }

    return header;
}

//==============================================================================
juce::String ServerLogin::escapeFormValue (const juce::String& value)
{
    juce::String escaped;

    // Works on the UTF-8 bytes, not on characters: a space becomes "%20" and "ä", two bytes long,
    // becomes "%C3%A4".
    for (const auto* p = value.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so that a byte above 127 is formatted as two hex digits and not as a
        // sign-extended number.
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            escaped += (char) c;
        else if (c == '_' || c == '-' || c == '.' || c == '~')
            escaped += (char) c;
        else
            escaped += juce::String::formatted ("%%%02X", c);
    }

    return escaped;
}

// The extra form comes first and is taken as it stands, so its caller must have escaped it. A
// password without a user name is left out. User "ann" with password "a b" and no extra form gives
// "&username=ann&password=a%20b".
juce::String ServerLogin::buildSignInForm (const juce::String& user, const juce::String& password,
                                           const juce::String& extraForm, const juce::MemoryBlock& avatar)
{
    auto form = extraForm;

    if (user.isNotEmpty())
    {
        form << "&username=" << escapeFormValue (user);

        if (password.isNotEmpty())
            form << "&password=" << escapeFormValue (password);
    }

    // The checksum tells the server which picture is already here; without a stored picture the
    // field is missing.
    if (avatar.getSize() > 0)
        form << "&avatar=" << md5Hex (avatar);

    return form;
}

// Starts the request and returns its id; the outcome arrives in the callback. `result.ok` says
// just that the request succeeded: a sign-in the server refused with status "error" also comes
// with ok true, and its reason is in lastError.
int ServerLogin::loginWithCredentials (const juce::String& user, const juce::String& password,
                                       const juce::String& extraForm, Callback onDone)
{
    lastError.clear();

    juce::MemoryBlock avatar;
    if (avatarFile != juce::File())
        avatarFile.loadFileAsData (avatar);

    const auto form = buildSignInForm (user, password, extraForm, avatar);

    pendingRequestId = downloads.startAsyncDownload (
        serverUrl + "/login/" + productWord + "/", form,
        [this, onDone = std::move (onDone)] (const DownloadManager::DownloadResult& result)
        {
            if (result.ok)
            {
                // The reply goes first: its credentials file makes loadCredentials() set
                // cookiesFile and reload the cookies from disk. The other way round, a first
                // sign-in would have no file to save its cookies to, and the reload would drop
                // them from memory.
                processReply (result.data.toString());
                storeCookies (result.responseHeaders.getValue ("set-cookie", {}));
            }
            else
            {
                lastError = result.error;
            }

            // Cleared before onDone runs, because onDone may start another sign-in, whose id would
            // otherwise be overwritten.
            pendingRequestId = -1;

            if (onDone)
                onDone (result);
        },
        {}, getCookieHeader());

    return pendingRequestId;
}

// Signs in with an empty user and password, so the cookie header alone identifies the user.
// Without cookies nothing is sent, the result is -1 and onDone is not called.
int ServerLogin::loginWithCookies (Callback onDone)
{
    if (cookies.empty())
        return -1;

    return loginWithCredentials ({}, {}, {}, std::move (onDone));
}

int ServerLogin::logout()
{
    pendingRequestId = downloads.startAsyncDownload (
        serverUrl + "/logout/", {},
        [this] (const DownloadManager::DownloadResult& result)
        {
            if (result.ok)
            {
                // Here the cookies go first, unlike at sign-in: cookiesFile still names the old
                // file, which storeCookies() replaces or deletes. The reply may change the
                // credentials, and the reload after it can leave cookiesFile empty.
                storeCookies (result.responseHeaders.getValue ("set-cookie", {}));
                processReply (result.data.toString());
            }
            else
            {
                lastError = result.error;
            }

            pendingRequestId = -1;
        },
        {}, getCookieHeader());

    return pendingRequestId;
}

// Leaves pendingRequestId alone, which belongs to sign-in and sign-out; the caller keeps the
// returned id. Cookies and lastError are updated before onDone sees the result.
int ServerLogin::serverGet (const juce::String& url, Callback onDone)
{
    return downloads.startAsyncDownload (
        url, {},
        [this, onDone = std::move (onDone)] (const DownloadManager::DownloadResult& result)
        {
            if (result.ok)
                storeCookies (result.responseHeaders.getValue ("set-cookie", {}));
            else
                lastError = result.error;

            if (onDone)
                onDone (result);
        },
        {}, getCookieHeader(), BodyLimits::catalog);
}

void ServerLogin::cancelRequests()
{
    // Detached first, so that no progress reaches this object while its downloads are being
    // cancelled.
    downloads.removeListener (this);
    downloads.cancelAllDownloads();
}

void ServerLogin::downloadProgress (const juce::URL& url, juce::int64 bytes, juce::int64 total, juce::int64)
{
    if (onProgress)
        onProgress (url, bytes, total);
}

//==============================================================================
void ServerLogin::processReply (const juce::String& reply)
{
    lastError.clear();

    // An empty reply, or one that is no JSON object, changes no files and leaves lastError empty.
    if (reply.isEmpty())
        return;

    auto parsed = parseServerJson (reply);

    if (! parsed.is_object())
        return;

    // A missing status, or one that is no text, becomes an empty string and matches neither branch
    // below, so such a reply is ignored.
    const auto status = parsed.value ("status", nlohmann::json()).is_string() ? parsed["status"].get<std::string>()
                                                                               : std::string();

    if (status == "success")
    {
        // What remains are files: each key names one and its value is the content.
        parsed.erase ("status");

        for (const auto& [key, value] : parsed.items())
            writeReplyFile (juce::String::fromUTF8 (key.c_str()), value);

        // Read again after all files are written, so that names, paths and cookies match what is
        // now on disk.
        loadCredentials();
    }
    else if (status == "error")
    {
        const auto message = parsed.find ("message");
        lastError = message != parsed.end() && message->is_string()
                        ? juce::String::fromUTF8 (message->get<std::string>().c_str())
                        : juce::String();
    }
}

// The last "_" of a key stands for the dot of the file name: "avatar_png" becomes "avatar.png".
// Earlier ones stay, as the credentials file has one before the product word. A key without "_"
// names no file and is skipped.
void ServerLogin::writeReplyFile (const juce::String& key, const nlohmann::json& value)
{
    const auto underscore = key.lastIndexOfChar ('_');
    if (underscore < 0)
        return;

    const auto extension = key.substring (underscore + 1);
    const auto name = key.substring (0, underscore) + "." + extension;

    // The name comes from the server; it may only name a file in the data folder.
    if (! isPlainName (name) || ! isPlainName (key.substring (0, underscore)))
    {
        log ("Refused reply file outside the data folder: " + name, logError);
        return;
    }

    // Only the files this program reads are written: any other name could replace one of
    // its own files in the data folder, such as "settings.json".
    if (name != credentialsFile.getFileName() && name != "avatar.png")
    {
        log ("Refused reply file " + name + ": the program reads no such file", logError);
        return;
    }

    const auto file = dataFolder.getChildFile (name);
    dataFolder.createDirectory();
    // Stays false when a value for a file other than JSON is no text, so that case is logged as a
    // failed write too.
    bool written = false;

    // dump() throws when a text in the value is not valid UTF-8; that must end as a logged failure
    // and not leave the request's callback.
    try
    {
        if (extension == "json")
            written = writeOwnerOnlyFile (file, juce::String::fromUTF8 (value.dump (4).c_str()));
        else if (value.is_string())
        {
            const auto bytes = decodeBase64 (value.get<std::string>());

            // A refused text leaves no file rather than the old one: the next sign-in then
            // names no picture, and the server sends it again.
            if (! bytes)
            {
                log ("Refused reply file " + name + ": its text is not valid Base64", logError);
                file.deleteFile();
                return;
            }

            written = writeOwnerOnlyFile (file, bytes->getData(), bytes->getSize());
        }
    }
    catch (const nlohmann::json::exception&)
    {
        written = false;
    }

    if (! written)
        log ("Error overwriting file: " + file.getFullPathName(), logError);
    else if (! file.existsAsFile())
        log (file.getFullPathName() + " written but it does not exist.", logError);
}

// A reply without cookies keeps the present ones; any other replaces the whole set. All new
// cookies stay in memory, but just those with an Expires attribute reach the file: of "a=1;
// Expires=..., b=2" the file gets "a" alone.
void ServerLogin::storeCookies (const juce::String& setCookie)
{
    if (setCookie.isEmpty())
        return;

    try
    {
        cookies = nlohmann::json::object();

        for (const auto& cookie : splitCookies (setCookie))
        {
            juce::StringArray parts;
            parts.addTokens (cookie, ";", {});
            parts.trim();

            if (parts.isEmpty())
                continue;

            // Split at the first "=", so a value may contain more of them: "a=b=c" gives the name
            // "a" and the value "b=c".
            const auto name = parts[0].upToFirstOccurrenceOf ("=", false, false).toStdString();
            const auto value = parts[0].fromFirstOccurrenceOf ("=", false, false).toStdString();

            // The value "deleted" is the server's sign for removal. The set started empty, so the
            // erase matters when the same name came earlier in this header.
            if (value == "deleted")
            {
                cookies.erase (name);
                continue;
            }

            cookies[name]["value"] = value;

            for (int i = 1; i < parts.size(); ++i)
                if (parts[i].upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase ("expires"))
                    cookies[name]["expires"] = parts[i].fromFirstOccurrenceOf ("=", false, false).toStdString();
        }

        auto persistent = nlohmann::json::object();

        for (auto& [name, cookie] : cookies.items())
        {
            // "expires" serves as a mark for saving; its date is not evaluated. It is erased
            // through the reference before the copy, so neither memory nor file keeps it.
            if (cookie.contains ("expires"))
            {
                cookie.erase ("expires");
                persistent[name] = cookie;
            }
        }

        if (cookiesFile != juce::File())
        {
            // Deleted even when nothing is to be saved; otherwise the old cookies would be loaded
            // again by the next loadCredentials().
            cookiesFile.deleteFile();
            dataFolder.createDirectory();

            if (! persistent.empty())
                writeOwnerOnlyFile (cookiesFile, juce::String::fromUTF8 (persistent.dump (4).c_str()));
        }
    }
    catch (const std::exception&)
    {
        log ("Failed to save cookies", logError);
    }
}
} // namespace Solvi
