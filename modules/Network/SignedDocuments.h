// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/DocumentSignature.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Solvi
{
/** The publisher keys this client trusts, and the ones it must no longer trust.

    SOLVI_DEPOT_SIGNING_KEYS, when set, names them alone (files or folders, separated by
    ":"; empty pins none), so that a test or a build decides exactly. Otherwise they are
    the package's read-only folder (SOLVI_SIGNING_KEYS_DIR) plus the file or folder the
    setting "/signingKeys" names. A folder gives its "*.pem" files; a "revoked" file in
    it lists key ids, one a line, that are refused even where they are pinned. */
struct PinnedKeys
{
    std::vector<Signing::PublicKey> keys;
    std::set<std::string> revoked;

    static PinnedKeys load();

    bool any() const { return ! keys.empty(); }
    const Signing::PublicKey* find (const std::string& keyId) const;
};

/** What the check of one server document found. */
struct DocumentVerdict
{
    bool accepted = false;
    juce::String keyId;   // the key that signed it; empty when it was taken unsigned (no key pinned)
    juce::String refusal; // why it was refused, naming the document: for the user and the log
};

/** Checks a document against the pinned keys: its signature header (X-Solvi-Signature)
    over `body`, its kind, its expiry, and that it is no older than the last one of the
    same kind accepted for `account`. With no key pinned everything is accepted, as from
    a server that does not sign. An accepted signed document's version is recorded
    (owner-only state file) before this returns; a refusal is logged.

    `documentName` is how the refusal names it: "the catalog", "the file list of Zorvan". */
DocumentVerdict checkSignedDocument (const juce::String& documentName, const std::string& kind, std::string_view body,
                                     const juce::String& signatureHeader, const juce::String& account);

/** Per product, the key that signed the file list last accepted for `account`; a product
    whose list came unsigned, or was never checked against a pinned key, is not there. */
std::map<int, juce::String> fileListSigners (const juce::String& account);

/** The owner-only file of the versions accepted so far, per account and document kind. */
juce::File signedVersionsFile();
} // namespace Solvi
