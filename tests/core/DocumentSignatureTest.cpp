// SPDX-License-Identifier: GPL-3.0-or-later
// The signature header is what a hostile server writes: anything but the one form is
// unreadable, never half read.
#include "common/DocumentSignature.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace
{
using namespace Solvi::Signing;

// Signs one small document with a fresh key and works from that header. parseHeader is given
// neither a key nor the document, so it judges the form alone; whether the signature fits is asked
// of the public key afterwards.
TEST (DocumentSignature, OnlyTheWholeHeaderInItsOneFormIsRead)
{
    // The process id keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("signature-test-" + std::to_string (::getpid()));
    const auto key = SigningKey::loadOrCreate (folder / "key.pem");
    ASSERT_TRUE (key.has_value());
    const auto good = formatHeader (key->sign ("{}", "catalog", 1700000000000, 1700600000));
    // Taking everything from "sig=" to the end relies on formatHeader putting that field last. If
    // another field followed it, the headers built below would hold that field twice and be
    // refused for the wrong reason.
    const auto sig = good.substr (good.find ("sig="));

    const auto parsed = parseHeader (good);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->keyId, key->id());
    EXPECT_EQ (parsed->kind, "catalog");
    EXPECT_EQ (parsed->version, 1700000000000);
    EXPECT_EQ (parsed->expires, 1700600000);
    // The check goes through the PEM text, so it uses just the public half, as a reader without
    // the signing key would.
    const auto pinned = PublicKey::fromPem (key->publicPem());
    ASSERT_TRUE (pinned.has_value());
    EXPECT_TRUE (pinned->verifies (*parsed, "{}"));
    // One added space makes the signature fail: it covers the document's bytes, not what the JSON
    // means.
    EXPECT_FALSE (pinned->verifies (*parsed, "{ }"));

    // Fields in another order and with other spacing are the same header.
    EXPECT_TRUE (parseHeader (sig + ";expires=1700600000 ;\tversion=1700000000000; kind=catalog; keyid=" + key->id()).has_value());

    const std::string keyid = "keyid=" + key->id() + "; ";
    // The bad headers reuse the real key id and signature wherever those are not the point, so
    // that a refusal comes from the one thing changed.
    for (const auto& bad : {
             std::string ("keyid=" + key->id() + "; kind=catalog; version=1700000000000; " + sig), // no expiry
             keyid + "kind=catalog; kind=update; version=1; expires=2; " + sig,                     // a field twice
             keyid + "kind=catalog; version=1; expires=2; algorithm=rsa; " + sig,                   // an unknown field
             keyid + "kind=catalog; version=-1; expires=2; " + sig,                                 // a sign
             keyid + "kind=catalog; version=1e3; expires=2; " + sig,
             keyid + "kind=catalog; version=99999999999999999999; expires=2; " + sig,               // too large
             keyid + "kind=catalog; version=1; expires=2; sig=AAAA",                                // 3 bytes
             keyid + "kind=catalog; version=1; expires=2; " + sig.substr (0, sig.size() - 4),       // cut short
             keyid + "kind=catalog; version=1; expires=2; " + sig + "!",
             std::string ("keyid=abc; kind=catalog; version=1; expires=2; ") + sig,                 // a short key id
             keyid + "kind=; version=1; expires=2; " + sig,
             keyid + "kind catalog; version=1; expires=2; " + sig,
             std::string(),
         })
        EXPECT_FALSE (parseHeader (bad).has_value()) << bad;

    std::filesystem::remove_all (folder);
}

// The "keys" folder does not exist yet, so the first call has to make the folder as well as the
// key.
TEST (DocumentSignature, AKeyFileIsMadeOwnerOnlyAndReadBackAsTheSameKey)
{
    // The prefix differs from the other test's, since both may run in one process and so share its
    // id.
    const auto folder = std::filesystem::temp_directory_path() / ("signature-key-" + std::to_string (::getpid()));
    const auto made = SigningKey::loadOrCreate (folder / "keys" / "key.pem");
    ASSERT_TRUE (made.has_value());
    // Masking with perms::all leaves the nine permission bits; the result must be exactly 0600.
    EXPECT_EQ (std::filesystem::status (folder / "keys" / "key.pem").permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto again = SigningKey::loadOrCreate (folder / "keys" / "key.pem");
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->id(), made->id());
    // The id comes out the same from the public half alone, which lets a holder of that half match
    // it against a header's key id.
    EXPECT_EQ (PublicKey::fromPem (again->publicPem())->id(), made->id());

    // A file that holds something else is no key, and is left as it is.
    std::ofstream (folder / "other.pem") << "not a key\n";
    // The file exists, so loadOrCreate must report failure with an empty result and not go on to
    // make a key.
    EXPECT_FALSE (SigningKey::loadOrCreate (folder / "other.pem").has_value());
    EXPECT_FALSE (PublicKey::fromPemFile (folder / "other.pem").has_value());
    std::filesystem::remove_all (folder);
}
} // namespace
