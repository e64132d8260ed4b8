// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/SignedDocuments.h"

#include "common/OwnerOnlyFile.h"
#include "diagnostics/Logging.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace Solvi
{
namespace
{
    // Threads of this process check documents at once (catalog, file lists, downloads);
    // the state file is read, changed and written under this lock.
    juce::CriticalSection stateLock;

    // Decides whether a signed server document may be used, and remembers what was accepted.
    // checkSignedDocument() gathers the pinned keys afresh from files and folders, then tests
    // header, revocation, pin, signature, kind, expiry and version in that order; the first
    // failure refuses. A document that passes them goes to record(), which stores its version and
    // signer per account in the state file that acceptedVersion() and fileListSigners() read back.
    // Each of these accesses takes stateLock for itself.
    void addFrom (const juce::File& place, PinnedKeys& pinned)
    {
        if (place.isDirectory())
        {
            // Each file found goes back through addFrom() and ends in the single-file branch
            // below; subfolders are not searched.
            for (const auto& entry : juce::RangedDirectoryIterator (place, false, "*.pem", juce::File::findFiles))
                addFrom (entry.getFile(), pinned);

            juce::StringArray lines;
            place.getChildFile ("revoked").readLines (lines);
            // Text after "#" is a remark: "AB12 # lost" is kept as "ab12", and a line holding only
            // a remark adds nothing.
            for (auto line : lines)
                if (line = line.upToFirstOccurrenceOf ("#", false, false).trim(); line.isNotEmpty())
                    pinned.revoked.insert (line.toLowerCase().toStdString());
            return;
        }

        if (! place.existsAsFile())
            return;
        if (auto key = Signing::PublicKey::fromPemFile (place.getFullPathName().toStdString()))
            pinned.keys.push_back (std::move (*key));
        else
            log ("Not an Ed25519 public key, not pinned: " + place.getFullPathName(), logWarning);
    }

    juce::String keySetting()
    {
        std::ifstream in (Paths::appDataFolder().getChildFile ("settings.json").getFullPathName().toStdString());
        // Parsing without exceptions turns a malformed file into a discarded value, which is not
        // an object, so the setting then counts as absent.
        const auto settings = in ? nlohmann::json::parse (in, nullptr, false) : nlohmann::json();
        const auto it = settings.is_object() ? settings.find ("signingKeys") : settings.end();
        return it != settings.end() && it->is_string() ? juce::String::fromUTF8 (it->get<std::string>().c_str()) : juce::String();
    }

    nlohmann::json readState()
    {
        std::ifstream in (signedVersionsFile().getFullPathName().toStdString());
        auto state = in ? nlohmann::json::parse (in, nullptr, false) : nlohmann::json();
        // Callers rely on getting an object, since value() on any other JSON type throws. A
        // missing or unreadable state therefore reads as one with no entries.
        return state.is_object() ? state : nlohmann::json::object();
    }

    /** The file list and the download addresses are one list: either one tells who signed
        it, under this prefix and the product id. */
    constexpr const char* signerPrefix = "signer/";

    std::string productOf (const std::string& kind)
    {
        // "file-list/42" and "address-list/42" both give "42"; a kind with neither prefix gives an
        // empty text, and record() then stores no signer.
        for (const auto* prefix : { "file-list/", "address-list/" })
            if (kind.rfind (prefix, 0) == 0)
                return kind.substr (std::string (prefix).size());
        return {};
    }

    void record (const juce::String& account, const std::string& kind, std::int64_t version, const juce::String& keyId)
    {
        const juce::ScopedLock lock (stateLock);
        auto state = readState();
        // An account seen for the first time is inserted as null here and becomes an object below.
        auto& entry = state[account.toStdString()];
        if (! entry.is_object())
            entry = nlohmann::json::object();
        // Two threads may have checked documents of one kind at once: the newest stays.
        const auto before = entry.find (kind);
        // With 1700 stored and 1650 arriving late, 1700 stays; a stored value that is not an
        // integer is replaced.
        entry[kind] = before != entry.end() && before->is_number_integer() ? std::max (before->get<std::int64_t>(), version) : version;
        if (const auto product = productOf (kind); ! product.empty())
            entry[signerPrefix + product] = keyId.toStdString();
        const auto text = state.dump (1, '\t');
        signedVersionsFile().getParentDirectory().createDirectory();
        if (! writeOwnerOnlyFile (signedVersionsFile(), text.data(), text.size()))
            log ("Write failed: " + signedVersionsFile().getFullPathName(), logError);
    }

    std::int64_t acceptedVersion (const juce::String& account, const std::string& kind)
    {
        const juce::ScopedLock lock (stateLock);
        const auto state = readState();
        const auto entry = state.value (account.toStdString(), nlohmann::json::object());
        const auto it = entry.is_object() ? entry.find (kind) : entry.end();
        // 0 stands for nothing accepted yet, so a first document with a positive version passes
        // the age test.
        return it != entry.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    }

    juce::String timeText (std::int64_t secondsSince1970)
    {
        // juce::Time counts in milliseconds, the expiry in seconds.
        return juce::Time (secondsSince1970 * 1000).toISO8601 (true);
    }
} // namespace

//==============================================================================
PinnedKeys PinnedKeys::load()
{
    PinnedKeys pinned;
    if (const auto* chosen = std::getenv ("SOLVI_DEPOT_SIGNING_KEYS"))
    {
        for (const auto& place : juce::StringArray::fromTokens (chosen, ":", {}))
            if (place.isNotEmpty())
                addFrom (juce::File (place), pinned);
        return pinned;
    }

    addFrom (juce::File (SOLVI_SIGNING_KEYS_DIR), pinned);
    // An absent setting comes back empty, which is no absolute path, so it is skipped just like a
    // relative one.
    if (const auto setting = keySetting(); juce::File::isAbsolutePath (setting))
        addFrom (juce::File (setting), pinned);
    return pinned;
}

const Signing::PublicKey* PinnedKeys::find (const std::string& keyId) const
{
    // The pointer returned leads into the keys vector: it holds only while this PinnedKeys lives
    // and its keys are not changed.
    for (const auto& key : keys)
        if (key.id() == keyId)
            return &key;
    return nullptr;
}

juce::File signedVersionsFile()
{
    return Paths::appDataFolder().getChildFile ("signedVersions.json");
}

std::map<int, juce::String> fileListSigners (const juce::String& account)
{
    const juce::ScopedLock lock (stateLock);
    std::map<int, juce::String> signers;
    const auto entry = readState().value (account.toStdString(), nlohmann::json::object());
    if (! entry.is_object())
        return signers;
    // The account's object also holds the versions by kind, which the prefix test leaves out.
    // "signer/42" becomes product 42, as atoi() starts right behind the prefix.
    for (const auto& [name, value] : entry.items())
        if (name.rfind (signerPrefix, 0) == 0 && value.is_string() && ! value.get_ref<const std::string&>().empty())
            signers[std::atoi (name.c_str() + std::strlen (signerPrefix))] = juce::String::fromUTF8 (value.get_ref<const std::string&>().c_str());
    return signers;
}

DocumentVerdict checkSignedDocument (const juce::String& documentName, const std::string& kind, std::string_view body,
                                     const juce::String& signatureHeader, const juce::String& account)
{
    DocumentVerdict verdict;
    const auto pinned = PinnedKeys::load();

    // Returns the verdict with accepted still false and keyId still empty, so every refusal below
    // can end the check in one statement.
    const auto refuse = [&] (const juce::String& why, int level = logError)
    {
        verdict.refusal = "Refused " + documentName + ": " + why;
        log (verdict.refusal, level);
        return verdict;
    };

    // Only keys count here, not revoked ids. This way out records nothing and leaves keyId empty,
    // which tells callers the document was taken unsigned.
    if (! pinned.any())
    {
        // A server of the first protocol: accepted as before, and known to be unsigned.
        verdict.accepted = true;
        return verdict;
    }

    if (signatureHeader.isEmpty())
        return refuse ("it is not signed");

    // What a signature covers is the body up to its last non-blank byte: a reader that
    // stops once the JSON is whole has all of it.
    while (! body.empty() && (body.back() == ' ' || body.back() == '\n' || body.back() == '\r' || body.back() == '\t'))
        body.remove_suffix (1);

    const auto envelope = Signing::parseHeader (signatureHeader.toStdString());
    if (! envelope)
        return refuse ("its signature cannot be read");
    // Asked before the pin, so a key that is both revoked and pinned is refused, and the message
    // gives the revocation as the reason.
    if (pinned.revoked.count (envelope->keyId) > 0)
        return refuse ("it is signed with the revoked key " + juce::String (envelope->keyId));

    const auto* key = pinned.find (envelope->keyId);
    if (key == nullptr)
        return refuse ("it is signed with the key " + juce::String (envelope->keyId) + ", which is not pinned");
    // Up to here the envelope is only a claim, and its key id merely picks the key to test with.
    // Its kind, expiry and version are relied on only after this has passed.
    if (! key->verifies (*envelope, body))
        return refuse ("its signature does not match its content");
    // A good signature alone is not enough: without this, a validly signed catalog could be taken
    // for a file list.
    if (envelope->kind != kind)
        return refuse ("it is signed as " + juce::String (envelope->kind) + ", not as " + juce::String (kind));

    const auto now = juce::Time::currentTimeMillis() / 1000;
    // Both sides are in seconds, and the limit itself is too late: with an expiry of 1000 the
    // document passes at 999 and is refused at 1000.
    if (envelope->expires <= now)
        return refuse ("it expired on " + timeText (envelope->expires)
                           + "; the server keeps handing out an old signed state",
                       logWarning);

    // Only a strictly older version is refused, so fetching the same document again passes. Unlike
    // the expiry, versions go into juce::Time unscaled, as milliseconds.
    if (const auto before = acceptedVersion (account, kind); envelope->version < before)
        return refuse ("it is older than the one accepted before (signed " + juce::Time (envelope->version).toISO8601 (true)
                       + ", the accepted one " + juce::Time (before).toISO8601 (true) + ")");

    // Recorded only after every test, so a refused document can never raise the version that later
    // ones are measured against.
    record (account, kind, envelope->version, envelope->keyId);
    verdict.accepted = true;
    verdict.keyId = envelope->keyId;
    return verdict;
}
} // namespace Solvi
