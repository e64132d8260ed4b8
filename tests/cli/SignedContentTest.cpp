// SPDX-License-Identifier: GPL-3.0-or-later
// depot with publisher keys pinned, against the reference server that signs what it
// serves: documents someone else made or changed are refused and change nothing.
#include "cli/DepotCliFixture.h"
#include "common/Crc32c.h"
#include "common/DocumentSignature.h"
#include "modules/Network/SignedDocuments.h"
#include "products/PartFiles.h"
#include "SolviVersion.h"

#include <sys/stat.h>

#include <chrono>

namespace
{
using namespace Solvi;
using test::DepotCli;

constexpr int installed = 1001;    // installed before each case, and must stay so
constexpr int notInstalled = 1002; // what each case tries to install

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

/** `bytes` with one byte changed and four others fixed so that size and CRC-32C stay:
    CRC-32C is linear over XOR, so the four bytes' 32 bits solve for any difference. */
std::string crcCollision (std::string bytes)
{
    const auto crcOf = [] (const std::string& b) { return Crc32c::of (b.data(), b.size()); };
    const auto target = crcOf (bytes);
    bytes[0] = char (bytes[0] ^ 0x5a);
    const std::size_t at = bytes.size() / 2;

    // Column j: what flipping bit j of bytes[at..at+3] does to the checksum.
    std::uint32_t columns[32];
    const auto base = crcOf (bytes);
    for (int j = 0; j < 32; ++j)
    {
        auto flipped = bytes;
        flipped[at + std::size_t (j / 8)] = char (flipped[at + std::size_t (j / 8)] ^ (1 << (j % 8)));
        columns[j] = crcOf (flipped) ^ base;
    }

    // Gaussian elimination over GF(2): each row remembers which bits make it up.
    std::uint32_t value[32], used[32];
    for (int j = 0; j < 32; ++j)
    {
        value[j] = columns[j];
        used[j] = 1u << j;
    }
    const std::uint32_t wanted = base ^ target;
    std::uint32_t flips = 0;
    for (int bit = 0; bit < 32; ++bit)
    {
        int pivot = -1;
        for (int j = bit; j < 32 && pivot < 0; ++j)
            if ((value[j] >> bit) & 1)
                pivot = j;
        if (pivot < 0)
            continue;
        std::swap (value[bit], value[pivot]);
        std::swap (used[bit], used[pivot]);
        for (int j = 0; j < 32; ++j)
            if (j != bit && ((value[j] >> bit) & 1))
            {
                value[j] ^= value[bit];
                used[j] ^= used[bit];
            }
    }
    // Now row b is bit b alone (four consecutive bytes always reach every checksum bit).
    for (int bit = 0; bit < 32; ++bit)
        if ((wanted >> bit) & 1)
            flips ^= used[bit];
    for (int j = 0; j < 32; ++j)
        if ((flips >> j) & 1)
            bytes[at + std::size_t (j / 8)] = char (bytes[at + std::size_t (j / 8)] ^ (1 << (j % 8)));
    return bytes;
}

std::string hexOf (const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto c : bytes)
    {
        text += digits[(unsigned char) c >> 4];
        text += digits[(unsigned char) c & 15];
    }
    return text;
}

/** A reply as the server signed it: body and signature header. */
struct Signed
{
    std::string body, signature;
};

class SignedContent : public DepotCli
{
protected:
    void SetUp() override
    {
        DepotCli::SetUp();
        ASSERT_FALSE (server->signingKeyFile().empty()) << "the reference server signs by default";

        // The server's key, and a second one of our own as after a key change.
        keys = sandbox->root().getChildFile ("keys");
        ASSERT_TRUE (keys.createDirectory());
        ASSERT_TRUE (juce::File (server->signingKeyFile()).copyFileTo (keys.getChildFile ("server.pem")));
        secondKey = Signing::SigningKey::loadOrCreate (sandbox->root().getChildFile ("second-key.pem").getFullPathName().toStdString());
        ASSERT_TRUE (secondKey.has_value());
        ASSERT_TRUE (keys.getChildFile ("second.pem").replaceWithText (secondKey->publicPem()));
        environment["SOLVI_DEPOT_SIGNING_KEYS"] = keys.getFullPathName().toStdString();

        signIn();
        ASSERT_EQ (depot ({"install", std::to_string (installed)}).exitCode, 0);
        installedBytes = contentOf (installed);
        ASSERT_FALSE (installedBytes.empty());
    }

    /** What the server signed for `path`, asked with a session of our own. */
    static Signed fetchSigned (const std::string& path)
    {
        const auto login = test::httpsRequest (server->contentUrl() + "/login/depot/", server->caFile(), "POST",
                                               "username=" + server->email() + "&password=" + server->password());
        const auto cookie = login.headers.count ("set-cookie") ? login.headers.at ("set-cookie") : std::string();
        const auto reply = test::httpsRequest (server->contentUrl() + path, server->caFile(), "GET", {},
                                               { "Cookie: " + cookie.substr (0, cookie.find (';')) });
        EXPECT_EQ (reply.status, 200) << path;
        const auto it = reply.headers.find ("x-solvi-signature");
        return { reply.body, it != reply.headers.end() ? it->second : std::string() };
    }

    /** The next requests for `path` get `body` with `signature` (none when empty). */
    static void serve (const std::string& path, const std::string& body, const std::string& signature)
    {
        auto rule = nlohmann::json { { "path", path }, { "reply", body } };
        if (! signature.empty())
            rule["headers"] = { { Signing::headerName, signature } };
        ASSERT_TRUE (server->addFault (rule));
    }

    std::string signWithSecondKey (const std::string& body, const std::string& kind, std::int64_t version,
                                   std::int64_t expires) const
    {
        return Signing::formatHeader (secondKey->sign (body, kind, version, expires));
    }

    std::map<juce::File, juce::MemoryBlock> contentOf (int id)
    {
        std::map<juce::File, juce::MemoryBlock> bytes;
        for (const auto& file : contentFiles (id))
            file.loadFileAsData (bytes[file]);
        return bytes;
    }

    /** The installed product's files and every product's state, as before the case. */
    void expectNothingChanged (const nlohmann::json& statesBefore)
    {
        EXPECT_EQ (contentOf (installed), installedBytes);
        for (const auto& file : contentFiles (notInstalled))
            EXPECT_FALSE (file.exists()) << file.getFullPathName();

        const auto after = listJson();
        ASSERT_EQ (after.size(), statesBefore.size());
        for (const auto& product : statesBefore)
        {
            const auto* now = productIn (after, product["id"].get<int>());
            ASSERT_NE (now, nullptr) << product.dump();
            EXPECT_EQ ((*now)["installState"], product["installState"]) << product["id"];
        }
    }

    static std::string addressListPath (int id)
    {
        return std::string ("/products/urls/") + SOLVI_APP_VERSION + "/linux/" + std::to_string (id) + "/";
    }

    /** The product's largest file, whose address holds no character to escape. */
    static juce::File largestPlainFile (int id)
    {
        juce::File victim;
        for (const auto& entry : juce::RangedDirectoryIterator (servedContent (id), true, "*", juce::File::findFiles))
            if (! entry.getFile().getRelativePathFrom (servedContent (id)).containsAnyOf (" %")
                && entry.getFile().getSize() >= 64 && entry.getFile().getSize() > victim.getSize())
                victim = entry.getFile();
        return victim;
    }

    static std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    static std::string addressOf (int id, const juce::File& served)
    {
        return "/content/" + std::to_string (id) + "/zorvan/" + served.getRelativePathFrom (servedContent (id)).toStdString();
    }

    juce::File placedFile (int id, const juce::File& served) const
    {
        return libraryFolder ("Zorvan").getChildFile (served.getRelativePathFrom (servedContent (id)));
    }

    juce::File keys;
    std::optional<Signing::SigningKey> secondKey;
    std::map<juce::File, juce::MemoryBlock> installedBytes;
};

TEST_F (SignedContent, ListsSignedByThePinnedKeyAreShownSo)
{
    const auto list = listJson();
    const auto serverKey = Signing::PublicKey::fromPemFile (server->signingKeyFile());
    ASSERT_TRUE (serverKey.has_value());
    ASSERT_NE (productIn (list, installed), nullptr);
    EXPECT_EQ ((*productIn (list, installed))["fileListSignedBy"], serverKey->id());

    // The record of accepted versions holds nothing for anyone else to read.
    const auto state = signedVersionsFile();
    ASSERT_TRUE (state.existsAsFile());
    struct stat info {};
    ASSERT_EQ (::stat (state.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u) << state.getFullPathName();
}

TEST_F (SignedContent, ForgedStaleOrUnsignedCatalogsAreRefusedAndChangeNothing)
{
    const auto before = listJson();
    auto catalog = fetchSigned ("/products/owned/");
    ASSERT_FALSE (catalog.signature.empty());

    auto flipped = catalog.signature;
    flipped[flipped.rfind ("sig=") + 10] = flipped[flipped.rfind ("sig=") + 10] == 'A' ? 'B' : 'A';

    auto changedBody = catalog.body;
    changedBody[changedBody.find ("Zorvan")] = 'X';

    // The catalog as it was before product 1012 was added, signed with the second key.
    auto older = nlohmann::json::parse (catalog.body);
    auto& expansions = older["data"]["zorvan"]["exp"];
    for (auto it = expansions.begin(); it != expansions.end();)
        it = (*it)["PRODUCT_ID"] == "1012" ? expansions.erase (it) : it + 1;
    const auto olderBody = older.dump();
    const auto expires = nowMs() / 1000 + 3600;

    const struct
    {
        const char* name;
        std::string body, signature, refusal;
    } cases[] = {
        { "unsigned", catalog.body, "", "it is not signed" },
        { "a changed signature byte", catalog.body, flipped, "its signature does not match its content" },
        { "a changed name", changedBody, catalog.signature, "its signature does not match its content" },
        { "replayed from before a product was added", olderBody, signWithSecondKey (olderBody, "catalog", nowMs() - 3600 * 1000, expires),
          "it is older than the one accepted before" },
        { "a file list signed as the catalog", catalog.body, signWithSecondKey (catalog.body, "file-list/1001", nowMs(), expires),
          "it is signed as file-list/1001, not as catalog" },
        { "expired", catalog.body, signWithSecondKey (catalog.body, "catalog", nowMs(), nowMs() / 1000 - 60), "it expired on" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serve ("/products/owned/", c.body, c.signature);
        const auto run = depot ({"install", std::to_string (notInstalled)});
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("Refused the catalog: " + c.refusal)) << run.output;
        ASSERT_TRUE (server->clearFaults());
        expectNothingChanged (before);
    }
}

TEST_F (SignedContent, TheSecondPinnedKeyIsTakenUntilItIsRevoked)
{
    const auto catalog = fetchSigned ("/products/owned/");
    const auto signature = signWithSecondKey (catalog.body, "catalog", nowMs(), nowMs() / 1000 + 3600);

    serve ("/products/owned/", catalog.body, signature);
    const auto taken = depot ({"list"});
    EXPECT_EQ (taken.exitCode, 0) << taken.output;
    EXPECT_TRUE (taken.output.contains ("installed")) << taken.output;
    ASSERT_TRUE (server->clearFaults());

    const auto before = listJson();
    ASSERT_TRUE (keys.getChildFile ("revoked").replaceWithText ("# replaced after a leak\n" + secondKey->id() + "\n"));
    serve ("/products/owned/", catalog.body, signWithSecondKey (catalog.body, "catalog", nowMs(), nowMs() / 1000 + 3600));
    const auto refused = depot ({"list"});
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Refused the catalog: it is signed with the revoked key " + secondKey->id()))
        << refused.output;
    ASSERT_TRUE (server->clearFaults());
    expectNothingChanged (before);

    // A key nobody pinned is no better than none.
    const auto stranger = Signing::SigningKey::loadOrCreate (sandbox->root().getChildFile ("stranger.pem").getFullPathName().toStdString());
    ASSERT_TRUE (stranger.has_value());
    serve ("/products/owned/", catalog.body,
           Signing::formatHeader (stranger->sign (catalog.body, "catalog", nowMs(), nowMs() / 1000 + 3600)));
    const auto unknown = depot ({"list"});
    EXPECT_EQ (unknown.exitCode, 1) << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("which is not pinned")) << unknown.output;
}

TEST_F (SignedContent, ForgedOrUnsignedFileListsAreRefusedAndChangeNothing)
{
    const auto before = listJson();
    const auto path = addressListPath (notInstalled);
    const auto list = fetchSigned (path);
    ASSERT_FALSE (list.signature.empty());
    auto flipped = list.signature;
    flipped[flipped.rfind ("sig=") + 20] = flipped[flipped.rfind ("sig=") + 20] == 'A' ? 'B' : 'A';

    // Another product's list, validly signed, in place of this one's.
    const auto other = fetchSigned (addressListPath (installed));

    const struct
    {
        const char* name;
        std::string body, signature, refusal;
    } cases[] = {
        { "unsigned", list.body, "", "it is not signed" },
        { "a changed signature byte", list.body, flipped, "its signature does not match its content" },
        { "another product's list", other.body, other.signature, "it is signed as address-list/1001" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        serve (path, c.body, c.signature);
        const auto run = depot ({"install", std::to_string (notInstalled)});
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("Refused the file list of ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.refusal)) << run.output;
        ASSERT_TRUE (server->clearFaults());
        expectNothingChanged (before);
    }
}

TEST_F (SignedContent, AFileWithTheListedSizeAndCrcButOtherBytesIsRefused)
{
    const auto victim = largestPlainFile (notInstalled);
    ASSERT_TRUE (victim.existsAsFile());
    const auto bytes = bytesOf (victim);
    const auto forged = crcCollision (bytes);
    ASSERT_NE (forged, bytes);
    ASSERT_EQ (forged.size(), bytes.size());
    ASSERT_EQ (Crc32c::of (forged.data(), forged.size()), Crc32c::of (bytes.data(), bytes.size()));

    const auto address = addressOf (notInstalled, victim);
    ASSERT_TRUE (server->addFault ({ { "path", address }, { "replyHex", hexOf (forged) } }));

    const auto run = depot ({"install", std::to_string (notInstalled)});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("wrong SHA-256")) << run.output;
    EXPECT_GT (server->stats()["requests"].value (address, 0), 0) << "the forged file was served";

    // The forged file never reached the library; the files that were right did, as after
    // any failed download, and the installed product was not touched.
    const auto placed = placedFile (notInstalled, victim);
    EXPECT_FALSE (placed.exists());
    EXPECT_FALSE (juce::File (partPathFor (placed)).exists());
    EXPECT_EQ (contentOf (installed), installedBytes);
    const auto states = listJson();
    EXPECT_EQ ((*productIn (states, notInstalled))["installState"], "outdated");
    EXPECT_EQ ((*productIn (states, installed))["installState"], "installed");

    // The same forgery passes where nothing is pinned: that is what the keys are for.
    environment.erase ("SOLVI_DEPOT_SIGNING_KEYS");
    ASSERT_TRUE (server->addFault ({ { "path", address }, { "replyHex", hexOf (forged) } }));
    EXPECT_EQ (depot ({"install", std::to_string (notInstalled)}).exitCode, 0);
    EXPECT_TRUE (bytesOf (placed) == forged);
}

TEST_F (SignedContent, APartLeftWithTheFilesCrcButOtherBytesEndsInTheRightFile)
{
    // A part in the library is continued, its bytes read through both checks first. One
    // planted with all but the last byte of a forgery goes to the disk before the last
    // byte arrives: the hash that refuses it runs on its way there, not on a body held whole.
    const auto victim = largestPlainFile (notInstalled);
    ASSERT_TRUE (victim.existsAsFile());
    const auto bytes = bytesOf (victim);
    const auto forged = crcCollision (bytes);
    ASSERT_EQ (forged.back(), bytes.back());
    const auto placed = placedFile (notInstalled, victim);
    const juce::File part (partPathFor (placed));
    ASSERT_TRUE (placed.getParentDirectory().createDirectory());
    ASSERT_TRUE (part.replaceWithData (forged.data(), forged.size() - 1));

    const auto address = addressOf (notInstalled, victim);
    const auto requests = server->stats()["requests"].value (address, 0);
    const auto run = depot ({"install", std::to_string (notInstalled)});
    EXPECT_EQ (run.exitCode, 0) << run.output;

    // The continued file was refused, its part removed, and the file fetched again whole.
    EXPECT_EQ (server->stats()["requests"].value (address, 0) - requests, 2);
    EXPECT_TRUE (bytesOf (placed) == bytes);
    EXPECT_FALSE (part.exists());
}

/** A content root whose file lists the publisher signed offline with a key the server
    never holds; the server signs what is made per request with its own key, and the
    client pins both, as a site that keeps the content key offline runs it. */
class OfflineSignedRoot : public DepotCli
{
protected:
    static void SetUpTestSuite()
    {
        test::ReferenceServer::Options options;
        options.privateState = true; // the root is signed and changed here
        server = std::make_unique<test::ReferenceServer> (options);
        if (server->ok())
            server->setEnvironment();
    }

    void SetUp() override
    {
        DepotCli::SetUp();
        const auto keys = sandbox->root().getChildFile ("keys");
        ASSERT_TRUE (keys.createDirectory());
        const auto keyFile = sandbox->root().getChildFile ("content-key.pem").getFullPathName().toStdString();
        const auto publicKey = keys.getChildFile ("content.pem").getFullPathName().toStdString();
        ASSERT_EQ (program ({ test::binary ("depot-content"), "--make-signing-key", keyFile, "--public-key", publicKey }).exitCode, 0);
        const auto signing = program ({ test::binary ("depot-content"), "--sign-root",
                                        server->contentRoot().getFullPathName().toStdString(), "--signing-key", keyFile });
        ASSERT_EQ (signing.exitCode, 0) << signing.output;

        offlineKey = Signing::PublicKey::fromPemFile (publicKey);
        serverKey = Signing::PublicKey::fromPemFile (server->signingKeyFile());
        ASSERT_TRUE (offlineKey.has_value() && serverKey.has_value());
        ASSERT_TRUE (juce::File (server->signingKeyFile()).copyFileTo (keys.getChildFile ("server.pem")));
        environment["SOLVI_DEPOT_SIGNING_KEYS"] = keys.getFullPathName().toStdString();
        signIn();
    }

    static std::string signerOf (const nlohmann::json& list, int id)
    {
        const auto* product = productIn (list, id);
        return product != nullptr && (*product)["fileListSignedBy"].is_string() ? (*product)["fileListSignedBy"].get<std::string>()
                                                                                : "(none)";
    }

    std::optional<Signing::PublicKey> offlineKey, serverKey;
};

TEST_F (OfflineSignedRoot, FileListsCarryTheOfflineKeyUntilTheirContentChanges)
{
    const auto signedOffline = listJson();
    EXPECT_EQ (signerOf (signedOffline, installed), offlineKey->id());
    EXPECT_EQ (signerOf (signedOffline, notInstalled), offlineKey->id());

    // A file of one product changes after the signing: its new list is taken on the
    // server's key, not under the old signature, and installs; the other list is still
    // the offline key's.
    const auto grown = servedContent (notInstalled).findChildFiles (juce::File::findFiles, true).getFirst();
    ASSERT_TRUE (grown.appendText ("changed after signing"));
    const auto changed = listJson();
    EXPECT_EQ (signerOf (changed, notInstalled), serverKey->id());
    EXPECT_EQ (signerOf (changed, installed), offlineKey->id());

    const auto install = depot ({ "install", std::to_string (notInstalled) });
    EXPECT_EQ (install.exitCode, 0) << install.output;
    EXPECT_EQ ((*productIn (listJson(), notInstalled))["installState"], "installed");
}

/** A server of the first protocol, which signs nothing. */
class UnsignedServer : public DepotCli
{
protected:
    static void SetUpTestSuite()
    {
        test::ReferenceServer::Options options;
        options.unsigned_ = true;
        server = std::make_unique<test::ReferenceServer> (options);
        if (server->ok())
            server->setEnvironment();
    }
};

TEST_F (UnsignedServer, WorksAsBeforeWithNoKeyPinnedAndIsRefusedWithOne)
{
    ASSERT_TRUE (server->signingKeyFile().empty());
    signIn();

    environment["SOLVI_DEPOT_SIGNING_KEYS"] = "";
    const auto install = depot ({"install", std::to_string (installed)});
    EXPECT_EQ (install.exitCode, 0) << install.output;
    const auto list = listJson();
    ASSERT_NE (productIn (list, installed), nullptr);
    EXPECT_EQ ((*productIn (list, installed))["installState"], "installed");
    EXPECT_TRUE ((*productIn (list, installed))["fileListSignedBy"].is_null());

    const auto key = Signing::SigningKey::loadOrCreate (sandbox->root().getChildFile ("key.pem").getFullPathName().toStdString());
    ASSERT_TRUE (key.has_value());
    const auto pinned = sandbox->root().getChildFile ("pinned.pem");
    ASSERT_TRUE (pinned.replaceWithText (key->publicPem()));
    environment["SOLVI_DEPOT_SIGNING_KEYS"] = pinned.getFullPathName().toStdString();
    const auto refused = depot ({"list"});
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Refused the catalog: it is not signed")) << refused.output;
}
} // namespace
