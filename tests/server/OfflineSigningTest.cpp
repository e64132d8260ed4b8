// SPDX-License-Identifier: GPL-3.0-or-later
// A content root signed with depot-content --sign-root and served by a server that holds
// no key: its file lists go out with the offline signatures while the content is what was
// signed, and never once it changed.
#include "support/ChildProcess.h"
#include "support/ReferenceServer.h"

#include "common/DocumentSignature.h"
#include "SolviVersion.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Solvi::test
{
namespace
{
    struct Run
    {
        std::optional<int> exitCode;
        juce::String output;
    };

    Run depotContent (const std::vector<std::string>& arguments, const juce::File& outputFolder)
    {
        std::vector<std::string> command { binary ("depot-content") };
        command.insert (command.end(), arguments.begin(), arguments.end());
        ChildProcess child (command, {}, outputFolder);
        const auto code = child.waitForExit (60000);
        return { code, child.output() };
    }

    std::string cookieOf (const ReferenceServer& server)
    {
        const auto reply = httpsRequest (server.contentUrl() + "/login/depot/", server.caFile(), "POST",
                                         "username=" + server.email() + "&password=" + server.password());
        const auto cookie = reply.headers.count ("set-cookie") ? reply.headers.at ("set-cookie") : std::string();
        return "Cookie: " + cookie.substr (0, cookie.find (';'));
    }

    unsigned modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? unsigned (info.st_mode & 07777) : 0u;
    }

    class TemporaryFolder
    {
    public:
        TemporaryFolder() { folder.createDirectory(); }
        ~TemporaryFolder() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("offline-signing", "", false);
    };
} // namespace

TEST (OfflineSigning, AServerWithoutAKeySendsTheStoredSignatureOnlyWhileTheContentIsWhatWasSigned)
{
    ReferenceServer::Options options;
    options.privateState = true;
    options.unsigned_ = true;
    ReferenceServer server (options);
    ASSERT_TRUE (server.ok());
    ASSERT_TRUE (server.signingKeyFile().empty());

    // The publisher's key is made and used away from the server: the server never sees it.
    TemporaryFolder away;
    const auto keyFile = away.folder.getChildFile ("offline-key.pem").getFullPathName().toStdString();
    const auto publicFile = away.folder.getChildFile ("offline.pem").getFullPathName().toStdString();
    ASSERT_EQ (depotContent ({ "--make-signing-key", keyFile, "--public-key", publicFile }, away.folder).exitCode, 0);
    const auto key = Signing::PublicKey::fromPemFile (publicFile);
    ASSERT_TRUE (key.has_value());

    const auto root = server.contentRoot();
    const auto signing = depotContent ({ "--sign-root", root.getFullPathName().toStdString(), "--signing-key", keyFile,
                                         "--valid-days", "10" },
                                       away.folder);
    ASSERT_EQ (signing.exitCode, 0) << signing.output;
    EXPECT_TRUE (signing.output.contains ("with " + key->id())) << signing.output;

    // Nobody but their owner can change them, whatever the umask of the one who signed.
    const auto stored = root.getChildFile ("signed");
    EXPECT_EQ (modeOf (stored) & 022, 0u);
    const auto storedFiles = stored.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (storedFiles.isEmpty());
    for (const auto& file : storedFiles)
        EXPECT_EQ (modeOf (file) & 022, 0u) << file.getFullPathName();

    const auto cookie = cookieOf (server);
    const auto fetch = [&] (const std::string& path)
    { return httpsRequest (server.contentUrl() + path, server.caFile(), "GET", {}, { cookie }); };

    const auto now = (std::int64_t) std::time (nullptr);
    for (const auto* id : { "1001", "1002" })
    {
        SCOPED_TRACE (id);
        const auto reply = fetch (std::string ("/products/list/linux/") + id + ".json");
        ASSERT_EQ (reply.status, 200);
        ASSERT_EQ (reply.headers.count ("x-solvi-signature"), 1u) << "the stored signature goes out";
        const auto envelope = Signing::parseHeader (reply.headers.at ("x-solvi-signature"));
        ASSERT_TRUE (envelope.has_value());
        EXPECT_EQ (envelope->keyId, key->id());
        EXPECT_EQ (envelope->kind, std::string ("file-list/") + id);
        EXPECT_NEAR ((double) envelope->expires, (double) (now + 10 * 24 * 3600), 120.0);
        EXPECT_TRUE (key->verifies (*envelope, reply.body)) << "the offline document is the one the server makes";
    }

    // The addresses expire, so their list is made per request and needs the server's key.
    const auto addresses = fetch (std::string ("/products/urls/") + SOLVI_APP_VERSION + "/linux/1001/");
    EXPECT_EQ (addresses.status, 200);
    EXPECT_EQ (addresses.headers.count ("x-solvi-signature"), 0u);

    // One file of 1001 grows after the signing: its list is no longer what was signed.
    const auto victim = root.getChildFile ("products/1001").findChildFiles (juce::File::findFiles, true).getFirst();
    ASSERT_TRUE (victim.existsAsFile());
    ASSERT_TRUE (victim.appendText ("changed after signing"));
    const auto changed = fetch ("/products/list/linux/1001.json");
    EXPECT_EQ (changed.status, 200);
    EXPECT_EQ (changed.headers.count ("x-solvi-signature"), 0u) << "no signature for content nobody signed";
    const auto untouched = fetch ("/products/list/linux/1002.json");
    EXPECT_EQ (untouched.headers.count ("x-solvi-signature"), 1u) << "the other lists are still what was signed";

    // Signed again, the changed content has a signature of its own.
    ASSERT_EQ (depotContent ({ "--sign-root", root.getFullPathName().toStdString(), "--signing-key", keyFile }, away.folder)
                   .exitCode,
               0);
    const auto resigned = fetch ("/products/list/linux/1001.json");
    ASSERT_EQ (resigned.headers.count ("x-solvi-signature"), 1u);
    const auto envelope = Signing::parseHeader (resigned.headers.at ("x-solvi-signature"));
    ASSERT_TRUE (envelope.has_value());
    EXPECT_TRUE (key->verifies (*envelope, resigned.body));
    EXPECT_EQ (resigned.body, changed.body);
}

TEST (OfflineSigning, AKeyFileThatIsNoPrivateKeySignsNothingAndSaysWhy)
{
    TemporaryFolder away;
    const auto root = away.folder.getChildFile ("root");
    ASSERT_TRUE (root.getChildFile ("products/7/app").createDirectory());
    ASSERT_TRUE (root.getChildFile ("products/7/app/readme.txt").replaceWithText ("content"));

    const auto keyFile = away.folder.getChildFile ("key.pem").getFullPathName().toStdString();
    const auto publicFile = away.folder.getChildFile ("public.pem").getFullPathName().toStdString();
    ASSERT_EQ (depotContent ({ "--make-signing-key", keyFile, "--public-key", publicFile }, away.folder).exitCode, 0);
    const auto garbage = away.folder.getChildFile ("garbage.pem");
    ASSERT_TRUE (garbage.replaceWithText ("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n"));
    const auto missing = away.folder.getChildFile ("missing.pem").getFullPathName().toStdString();

    const struct
    {
        const char* name;
        std::string key, says;
    } cases[] = {
        { "the public half", publicFile, publicFile + " holds no Ed25519 private key" },
        { "not a key at all", garbage.getFullPathName().toStdString(), "holds no Ed25519 private key" },
        { "no such file", missing, "cannot read the signing key " + missing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = depotContent ({ "--sign-root", root.getFullPathName().toStdString(), "--signing-key", c.key },
                                       away.folder);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (root.getChildFile ("signed").exists());
    }

    // The good key signs the same root.
    const auto run = depotContent ({ "--sign-root", root.getFullPathName().toStdString(), "--signing-key", keyFile }, away.folder);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (root.getChildFile ("signed/file-list-7.signed").existsAsFile());
}
} // namespace Solvi::test
