// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"
#include "support/ReferenceServer.h"

#include "common/Crc32c.h"
#include "common/DocumentSignature.h"
#include "common/Sha256.h"
#include "SolviVersion.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace Solvi::test
{
namespace
{
    // Starts a ReferenceServer in each test and checks its answers from the client's side, over
    // HTTPS with the server's own CA file. A test first asserts ok(), then usually calls signIn
    // and passes the returned cookie header on to getJson or httpsRequest. Checksums, sizes and
    // signatures are worked out here from the bytes received and compared with what the server's
    // JSON and headers say. Fault rules change later replies, so addFault has to come before the
    // request it is meant for, and the rules with a count are used up by matching requests. The
    // last test runs an installer from the content folder instead of asking over the network.
    std::string formField (const std::string& name, const std::string& value)
    {
        // Percent-encoding keeps a '&', '=', '+' or '%' inside a password from splitting or
        // changing the form body. The buffer belongs to libcurl, so its text is copied into the
        // field before curl_free releases it.
        char* escaped = curl_easy_escape (nullptr, value.c_str(), (int) value.size());
        // The leading '&' lets callers join fields with a plain +, in any number and order. The
        // body then begins with an empty pair, as in "&username=a&password=b".
        std::string field = "&" + name + "=" + escaped;
        curl_free (escaped);
        return field;
    }

    /** Signs in and returns the "Cookie: ..." header of the new session. */
    std::string signIn (const ReferenceServer& server)
    {
        const auto reply = httpsRequest (server.contentUrl() + "/login/depot/", server.caFile(), "POST",
                                         formField ("username", server.email()) + formField ("password", server.password()));
        // A reply without the header gives an empty string rather than the exception at() would
        // throw, so a failed sign-in shows up later as a refused request.
        const auto cookie = reply.headers.count ("set-cookie") ? reply.headers.at ("set-cookie") : std::string();
        // Keeps the name and value and drops the attributes: "depot_session=ab; Expires=..."
        // becomes "Cookie: depot_session=ab; ". Without a ';' find gives npos and the whole text
        // is kept.
        return "Cookie: " + cookie.substr (0, cookie.find (';')) + "; ";
    }

    // Expects the cookie as the complete header line that signIn returns. Exceptions are switched
    // off in the parser, so a body that is not JSON comes back as a discarded value, for which
    // is_object() is false.
    nlohmann::json getJson (const ReferenceServer& server, const std::string& path, const std::string& cookie)
    {
        return nlohmann::json::parse (httpsRequest (server.contentUrl() + path, server.caFile(), "GET", {}, { cookie }).body,
                                      nullptr, false);
    }

    // This is libcurl's own constant, whose value is 3 and not 2, so it must not be swapped for
    // the plain protocol number. The curl program prints "2" for the same protocol.
    constexpr long http2 = CURL_HTTP_VERSION_2_0;
} // namespace

// Sign-in, the owned products, the download addresses, every file of a product over
// HTTP/2 from nginx's static files, and each file's size and CRC-32C against the list.
TEST (ReferenceServer, SignInToVerifiedDownloadRoundTrip)
{
    // The first option is the test mode. It is off here, so this round trip does not depend on the
    // test controls.
    ReferenceServer server ({ false, "small" });
    ASSERT_TRUE (server.ok());

    // Signs in by hand because signIn keeps only the cookie, while this test also needs the
    // protocol version, the JSON body and the cookie's attributes.
    const auto signInReply = httpsRequest (server.contentUrl() + "/login/depot/", server.caFile(), "POST",
                                           formField ("username", server.email()) + formField ("password", server.password()));
    EXPECT_EQ (signInReply.httpVersion, http2);
    const auto signedIn = nlohmann::json::parse (signInReply.body);
    EXPECT_EQ (signedIn["status"], "success");
    EXPECT_EQ (signedIn["credentials_depot_json"]["username"], server.email());
    EXPECT_FALSE (signedIn.value ("avatar_png", "").empty());
    // A cookie without Expires would end with the client's session, so the attribute must be there
    // even though signIn cuts it off.
    EXPECT_NE (signInReply.headers.at ("set-cookie").find ("Expires="), std::string::npos);

    const auto cookie = signIn (server);
    const auto catalog = getJson (server, "/products/owned/", cookie);
    ASSERT_TRUE (catalog.is_object());
    // JSON arrays compare element by element, so this fixes the order of the families as well as
    // their names.
    EXPECT_EQ (catalog["families"], nlohmann::json ({ "zorvan", "tramor" }));
    EXPECT_GE (catalog["data"]["zorvan"]["exp"].size(), 8u);
    for (const auto* key : { "familyNames", "categories", "auto-downloads", "delete-list", "rename-list" })
        EXPECT_TRUE (catalog.contains (key)) << key;

    const auto main = catalog["data"]["zorvan"]["main"][0];
    const auto list = getJson (server, "/products/urls/3.0.23/linux/" + main["PRODUCT_ID"].get<std::string>() + "/", cookie);
    ASSERT_TRUE (list.is_object());
    // The two values come from separate requests, so the catalog and the address list have to
    // agree on when the product last changed.
    EXPECT_EQ (list["last_modification"], main["LAST_MODIFICATION"]);

    std::uint64_t total = 0;
    bool sawInstaller = false;
    for (const auto& file : list["files"])
    {
        const auto name = file["NAME"].get<std::string>();
        sawInstaller = sawInstaller || name.find (".exe") != std::string::npos;
        // Addresses are looked up by checksum, not by name. JSON object keys are strings, so the
        // number has to be turned into decimal text first: 305419896 is found under "305419896".
        const auto url = list["urls"][std::to_string (file["CRC32C"].get<std::uint32_t>())].get<std::string>();
        const auto content = httpsRequest (url, server.caFile());
        ASSERT_EQ (content.curlCode, CURLE_OK) << url;
        EXPECT_EQ (content.status, 200) << url;
        EXPECT_EQ (content.httpVersion, http2) << url;
        EXPECT_EQ (content.body.size(), file["SIZE"].get<std::uint64_t>()) << name;
        EXPECT_EQ (Crc32c::of (content.body.data(), content.body.size()), file["CRC32C"].get<std::uint32_t>()) << name;
        Sha256 sha;
        sha.update (content.body.data(), content.body.size());
        EXPECT_EQ (Sha256::toHex (sha.digest()), file["SHA256"]) << name;
        // Adds up the bytes that arrived rather than the SIZE entries, so total_length is checked
        // against the real downloads.
        total += content.body.size();
    }
    // Also fails on an empty file list, which would pass through the loop without a single check.
    EXPECT_TRUE (sawInstaller);
    EXPECT_EQ (total, list["total_length"].get<std::uint64_t>());
}

// Reads the public key from the server's file and uses it to verify four kinds of document, each
// over the exact bytes of the reply body. The signature travels in a header, so the body must not
// be parsed and written out again before it is verified.
TEST (ReferenceServer, EveryDocumentIsSignedWithThePublisherKeyOfItsStateFolder)
{
    ReferenceServer server ({ false, "small" });
    ASSERT_TRUE (server.ok());
    const auto key = Signing::PublicKey::fromPemFile (server.signingKeyFile());
    ASSERT_TRUE (key.has_value()) << server.signingKeyFile();

    // The private half is the owner's alone.
    struct stat info {};
    ASSERT_EQ (::stat (server.signingPrivateKeyFile().c_str(), &info), 0);
    // The mask drops the file type bits that stat also puts in st_mode, leaving the permissions
    // alone. The folder is checked as well, with the same struct filled again.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    ASSERT_EQ (::stat (std::filesystem::path (server.signingPrivateKeyFile()).parent_path().c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    const auto cookie = signIn (server);
    const struct
    {
        // The kind is part of what the envelope states. For lists it includes the product number,
        // so a list signed for another product would not match "file-list/1001".
        std::string path, kind;
    } documents[] = {
        { "/products/owned/", "catalog" },
        { "/products/list/linux/1001.json", "file-list/1001" },
        { "/products/urls/3.0.23/linux/1001/", "address-list/1001" },
        { "/update/3.0.0/?os=linux", "update" },
    };
    // Starting at 0 means the first version must be positive. The versions must then rise strictly
    // across all four documents, although their kinds differ.
    std::int64_t previous = 0;
    // Taken once before the loop. The expiry is expected 7 * 24 * 3600 = 604800 seconds later, and
    // the tolerance of 120 seconds covers the time the requests take.
    const auto now = (std::int64_t) std::time (nullptr);
    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.path);
        const auto reply = httpsRequest (server.contentUrl() + document.path, server.caFile(), "GET", {}, { cookie });
        ASSERT_EQ (reply.status, 200);
        ASSERT_EQ (reply.headers.count ("x-solvi-signature"), 1u);
        const auto envelope = Signing::parseHeader (reply.headers.at ("x-solvi-signature"));
        ASSERT_TRUE (envelope.has_value()) << reply.headers.at ("x-solvi-signature");
        EXPECT_EQ (envelope->keyId, key->id());
        EXPECT_EQ (envelope->kind, document.kind);
        EXPECT_TRUE (key->verifies (*envelope, reply.body));
        EXPECT_GT (envelope->version, previous) << "each document is newer than the one before";
        EXPECT_NEAR ((double) envelope->expires, (double) (now + 7 * 24 * 3600), 120.0);
        previous = envelope->version;

        auto changed = reply.body;
        // Flips the lowest bit of the middle byte, so the length stays the same and only the
        // content differs. The untouched envelope must then fail to verify.
        changed[changed.size() / 2] ^= 1;
        EXPECT_FALSE (key->verifies (*envelope, changed));
    }

    // The update document names its installer's SHA-256.
    const auto update = nlohmann::json::parse (httpsRequest (server.contentUrl() + "/update/3.0.0/?os=linux", server.caFile()).body);
    // Fetched without a cookie, as is the update document itself, so neither needs a session. The
    // hash is taken over the bytes downloaded from the address the document gives.
    const auto installer = httpsRequest (update["url_linux"].get<std::string>(), server.caFile());
    Sha256 sha;
    sha.update (installer.body.data(), installer.body.size());
    EXPECT_EQ (update["sha256"], Sha256::toHex (sha.digest()));
}

TEST (ReferenceServer, CurlReportsHttp2ForContentAndApi)
{
    ReferenceServer server ({ false, "small" });
    ASSERT_TRUE (server.ok());

    for (const auto* path : { "/images/1000.svg", "/update/3.0.23/?os=linux&os-version=6.1.0&arch=x64" })
    {
        // Uses the curl program as a second client, independent of httpsRequest. The body goes to
        // /dev/null and -s silences progress, so the output holds only the version. --http2 merely
        // offers the protocol: a server without it would still answer, and "1.1" would be printed.
        ChildProcess curl ({ "/usr/bin/curl", "-s", "-o", "/dev/null", "--http2", "--cacert", server.caFile(),
                             "-w", "%{http_version}", server.contentUrl() + path },
                           {}, juce::File::createTempFile ("curl-output"));
        // waitForExit gives nothing on a timeout, and an empty optional never equals 0, so a curl
        // that hangs fails here just as one with an error code does.
        ASSERT_EQ (curl.waitForExit (30000), 0);
        EXPECT_EQ (curl.output().trim(), "2") << path;
    }
}

// The setting of a server of another make: HTTP/1.1 only, an update answer of "{}" whose
// end comes late, an auto-download added to the catalog, and the server's own request log.
TEST (ReferenceServer, Http1ModeHeldRepliesAddedAutoDownloadsAndTheRequestLog)
{
    ReferenceServer::Options options;
    options.http1 = true;
    ReferenceServer server (options);
    ASSERT_TRUE (server.ok());

    // The rule replaces the body and holds back the end of the reply for 1500 ms, so the time
    // measured below must cover the whole transfer and not just the first byte.
    ASSERT_TRUE (server.addFault ({ { "path", "/update/3.0.23/" }, { "reply", "{}" }, { "holdMs", 1500 } }));
    // Pairs that begin with a string become one JSON object with two keys. The extra braces around
    // it in the next rule make that object the only element of an array.
    const nlohmann::json refused = { { "URL", "/downloads/zorvan-tags.json" }, { "NAME", "$elsewhere$/tags.json" } };
    ASSERT_TRUE (server.addFault ({ { "path", "/products/owned/" }, { "addAutoDownloads", { refused } } }));

    // Wall-clock milliseconds rather than a monotonic counter, because the same two values also
    // bracket the "at" time in the server's log further down.
    const auto before = juce::Time::currentTimeMillis();
    const auto update = httpsRequest (server.contentUrl() + "/update/3.0.23/?os=linux", server.caFile());
    const auto after = juce::Time::currentTimeMillis();
    EXPECT_EQ (update.httpVersion, (long) CURL_HTTP_VERSION_1_1);
    EXPECT_EQ (update.body, "{}");
    EXPECT_GE (after - before, 1500) << "the reply ends only when held long enough";

    // Two entries are expected: the catalog's own at index 0 and the added one after it. The rule
    // gave a bare path as URL, and the catalog must return it with the content address in front.
    const auto downloads = getJson (server, "/products/owned/", signIn (server))["auto-downloads"];
    ASSERT_EQ (downloads.size(), 2u) << downloads.dump();
    EXPECT_EQ (downloads[1]["NAME"], "$elsewhere$/tags.json");
    EXPECT_EQ (downloads[1]["URL"], server.contentUrl() + "/downloads/zorvan-tags.json");

    const auto log = server.requests();
    // The log keeps the path without its query, so "/update/3.0.23/" matches although the request
    // ended in "?os=linux". Entries without a path compare as empty text and are skipped.
    const auto logged = std::find_if (log.begin(), log.end(), [] (const auto& e) { return e.value ("path", "") == "/update/3.0.23/"; });
    ASSERT_NE (logged, log.end()) << log.dump();
    EXPECT_GE ((*logged)["at"].get<juce::int64>(), before);
    EXPECT_LE ((*logged)["at"].get<juce::int64>(), after);
}

TEST (ReferenceServer, SessionRules)
{
    ReferenceServer server;
    ASSERT_TRUE (server.ok());
    const auto login = server.contentUrl() + "/login/depot/";

    const auto wrongPassword = httpsRequest (login, server.caFile(), "POST",
                                             formField ("username", server.email()) + formField ("password", "not-it"));
    const auto unknownUser = httpsRequest (login, server.caFile(), "POST",
                                           formField ("username", "nobody@example.com") + formField ("password", "x"));
    // A GET on the sign-in address presents an existing session instead of a password. This cookie
    // was never issued, so it has to fail like the wrong credentials do.
    const auto unknownCookie = httpsRequest (login, server.caFile(), "GET", {}, { "Cookie: depot_session=0123abcd; " });
    for (const auto* reply : { &wrongPassword, &unknownUser, &unknownCookie })
    {
        const auto json = nlohmann::json::parse (reply->body);
        EXPECT_EQ (json["status"], "error");
        EXPECT_FALSE (json.value ("message", "").empty());
        // A refused sign-in must not hand out a session, whichever of the three reasons it was
        // refused for.
        EXPECT_EQ (reply->headers.count ("set-cookie"), 0u);
    }

    // A live cookie signs in; after sign-out the same cookie is refused everywhere.
    const auto cookie = signIn (server);
    EXPECT_EQ (nlohmann::json::parse (httpsRequest (login, server.caFile(), "GET", {}, { cookie }).body)["status"], "success");

    const auto logout = httpsRequest (server.contentUrl() + "/logout/", server.caFile(), "GET", {}, { cookie });
    // Sign-out overwrites the client's cookie, but the checks below send the old value again, so
    // the session has to be ended on the server too.
    EXPECT_NE (logout.headers.at ("set-cookie").find ("depot_session=deleted"), std::string::npos);
    EXPECT_EQ (nlohmann::json::parse (httpsRequest (login, server.caFile(), "GET", {}, { cookie }).body)["status"], "error");
    // The sign-in address reports a dead session in its JSON status, while the catalog answers
    // with the HTTP status 401.
    EXPECT_EQ (httpsRequest (server.contentUrl() + "/products/owned/", server.caFile(), "GET", {}, { cookie }).status, 401);
}

TEST (ReferenceServer, ChangedFileGetsNewChecksumInNextList)
{
    ReferenceServer server;
    ASSERT_TRUE (server.ok());
    const auto cookie = signIn (server);

    const auto file = server.contentRoot().getChildFile ("products/2001/tramor/Expansions/Warm_Pads/Presets.tpack");
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock original;
    file.loadFileAsData (original);

    // Finds the file by its name in the list, where "$tramor$" stands in place of the folder on
    // disk. A missing entry gives 0, which the comparison with the computed checksum then shows as
    // a failure.
    auto crcOf = [&] (const nlohmann::json& list)
    {
        for (const auto& entry : list["files"])
            if (entry["NAME"] == "$tramor$/Expansions/Warm_Pads/Presets.tpack")
                return entry["CRC32C"].get<std::uint32_t>();
        return 0u;
    };

    const auto before = getJson (server, "/products/list/linux/2001.json", cookie);
    auto changed = original;
    // XOR with a nonzero value always changes the byte, for example 0x00 to 0x5a. A server that
    // noticed changes only by size and whole seconds would go on listing the old checksum.
    static_cast<char*> (changed.getData())[0] ^= 0x5a; // same size, same second
    file.replaceWithData (changed.getData(), changed.getSize());
    const auto after = getJson (server, "/products/list/linux/2001.json", cookie);
    // Puts the original bytes back as soon as the second list has been fetched, before the
    // comparisons.
    file.replaceWithData (original.getData(), original.getSize());

    EXPECT_EQ (crcOf (before), Crc32c::of (original.getData(), original.getSize()));
    EXPECT_EQ (crcOf (after), Crc32c::of (changed.getData(), changed.getSize()));
    // The list's own stamp has to move as well, even when both lists were made within the same
    // second.
    EXPECT_NE (before["last_modification"], after["last_modification"]);
}

TEST (ReferenceServer, FaultRulesBehaveAsConfigured)
{
    ReferenceServer server;
    ASSERT_TRUE (server.ok());
    const auto blob = [&] (const std::string& path) { return httpsRequest (server.contentUrl() + path, server.caFile()); };

    // The blob's content depends only on its size and seed, so this first copy serves as the
    // reference for the faulty replies below.
    const auto clean = blob ("/__test__/blob/5000?seed=7");
    ASSERT_EQ (clean.body.size(), 5000u);
    EXPECT_TRUE (clean.body == blob ("/__test__/blob/5000?seed=7").body);
    EXPECT_FALSE (clean.body == blob ("/__test__/blob/5000?seed=8").body);

    // Each matching request takes the next status: 500, then 503, then 200. The 200 step delivers
    // the real blob, not "down", and requests after the third are served as usual.
    ASSERT_TRUE (server.addFault ({ { "path", "/__test__/blob/5000" }, { "statuses", { 500, 503, 200 } }, { "body", "down" } }));
    const auto first = blob ("/__test__/blob/5000?seed=7");
    EXPECT_EQ (first.status, 500);
    EXPECT_EQ (first.body, "down");
    EXPECT_EQ (blob ("/__test__/blob/5000?seed=7").status, 503);
    EXPECT_TRUE (blob ("/__test__/blob/5000?seed=7").body == clean.body);
    EXPECT_TRUE (blob ("/__test__/blob/5000?seed=7").body == clean.body); // the list is used up

    ASSERT_TRUE (server.addFault ({ { "path", "/__test__/blob/5000" }, { "corruptAt", 10 }, { "times", 1 } }));
    const auto corrupted = blob ("/__test__/blob/5000?seed=7");
    ASSERT_EQ (corrupted.body.size(), 5000u);
    // The fault inverts all eight bits of byte 10, for example 0x41 to 0xbe. XOR works on int, so
    // the result is cast back to char before the two are compared.
    EXPECT_EQ (corrupted.body[10], static_cast<char> (clean.body[10] ^ 0xff));
    EXPECT_TRUE (corrupted.body.substr (11) == clean.body.substr (11));

    // The transfer has to end as a curl error after at most 100 bytes, so that a cut file cannot
    // pass for a complete short one. With "times" at 1, the next request gets the whole file
    // again.
    ASSERT_TRUE (server.addFault ({ { "prefix", "/content/" }, { "truncateAfterBytes", 100 }, { "times", 1 } }));
    const auto cut = blob ("/content/1000/zorvan/Zorvan/Manual.pdf");
    EXPECT_NE (cut.curlCode, CURLE_OK);
    EXPECT_LE (cut.body.size(), 100u);
    EXPECT_EQ (blob ("/content/1000/zorvan/Zorvan/Manual.pdf").curlCode, CURLE_OK);

    // Bodies broken in the other ways the transport must survive.
    struct BodyCase
    {
        // Holds only the fault itself. The loop adds the path and a count of 1, so one case's rule
        // is spent before the next begins.
        nlohmann::json rule;
        // Stands for two results at once: curl reports success, and the body equals the reference
        // copy. In a broken case neither may hold.
        bool completes;
    };
    // Plain gzip and a slow reply must still deliver everything, while a damaged gzip stream and a
    // reset after 2000 of 5000 bytes must not. The slow case takes about 50 ms of delay plus 5000
    // / 50000 = 0.1 seconds.
    const std::vector<BodyCase> bodyCases = {
        { { { "gzip", true } }, true },
        { { { "corruptGzip", true } }, false },
        { { { "resetAfterBytes", 2000 } }, false },
        { { { "delayMs", 50 }, { "bytesPerSecond", 50000 } }, true },
    };
    for (auto c : bodyCases)
    {
        c.rule["path"] = "/__test__/blob/5000";
        c.rule["times"] = 1;
        ASSERT_TRUE (server.addFault (c.rule));
        const auto reply = httpsRequest (server.contentUrl() + "/__test__/blob/5000?seed=7", server.caFile(), "GET", {}, {}, true);
        EXPECT_EQ (reply.curlCode == CURLE_OK, c.completes) << c.rule.dump();
        EXPECT_EQ (reply.body == clean.body, c.completes) << c.rule.dump();
    }

    // httpsRequest returns the redirect itself instead of following it, so one step of the chain
    // can be checked: asking for 3 leads to an address with 2.
    const auto hops = httpsRequest (server.contentUrl() + "/__test__/redirect/3?to=/__test__/echo", server.caFile());
    EXPECT_EQ (hops.status, 302);
    EXPECT_EQ (hops.headers.at ("x-hop"), "1");
    EXPECT_NE (hops.headers.at ("location").find ("/__test__/redirect/2"), std::string::npos);
    const auto echo = nlohmann::json::parse (
        httpsRequest (server.contentUrl() + "/__test__/echo?a=1", server.caFile(), "POST", "hello", { "X-Probe: yes" }).body);
    EXPECT_EQ (echo["method"], "POST");
    EXPECT_EQ (echo["path"], "/__test__/echo");
    EXPECT_EQ (echo["query"], "a=1");
    EXPECT_EQ (echo["body"], "hello");
    // The echo lists header names in lower case, so the "X-Probe" sent above is found as
    // "x-probe".
    EXPECT_EQ (echo["headers"]["x-probe"], "yes");

    // Replies a hostile server sends: a compression bomb, pictures that lie about their size.
    ASSERT_TRUE (server.addFault ({ { "path", "/__test__/blob/5000" }, { "gzipZeros", 64 << 20 }, { "times", 2 } }));
    const auto bomb = httpsRequest (server.contentUrl() + "/__test__/blob/5000", server.caFile(), "GET", {}, {}, true);
    ASSERT_EQ (bomb.curlCode, CURLE_OK);
    EXPECT_TRUE (bomb.body == std::string (64 << 20, '\0')) << "a valid gzip stream of the zeros";
    // Without the last argument the gzip stream arrives still packed. Deflate shrinks zeros by
    // roughly 1000 to 1, so 64 MiB comes to about 65 KB, well under the limit of 256 KB.
    EXPECT_LT (httpsRequest (server.contentUrl() + "/__test__/blob/5000", server.caFile()).body.size(), 256u * 1024);

    ASSERT_TRUE (server.addFault ({ { "prefix", "/images/" }, { "image", "huge-png" }, { "times", 1 } }));
    const auto png = httpsRequest (server.contentUrl() + "/images/any.svg", server.caFile()).body;
    ASSERT_GT (png.size(), 24u);
    EXPECT_EQ (png.substr (1, 3), "PNG");
    // In a PNG, width and height are two big-endian 32-bit numbers at bytes 16 to 23. 0xea60 is
    // 234 * 256 + 96 = 60000. The explicit length of 8 is needed because the text begins with a
    // zero byte.
    EXPECT_EQ (png.substr (16, 8), std::string ("\0\0\xea\x60\0\0\xea\x60", 8)) << "60000 x 60000";
    ASSERT_TRUE (server.addFault ({ { "prefix", "/images/" }, { "image", "deep-svg" }, { "times", 1 } }));
    EXPECT_NE (httpsRequest (server.contentUrl() + "/images/any.svg", server.caFile()).body.find ("<g><g><g><g>"), std::string::npos);
    // Unknown values are refused when the rule is added, so a misspelt rule fails its test at once
    // instead of quietly doing nothing.
    EXPECT_FALSE (server.addFault ({ { "prefix", "/images/" }, { "image", "unknown" } }));
    EXPECT_FALSE (server.addFault ({ { "prefix", "/login/" }, { "avatar", "unknown" } }));

    EXPECT_FALSE (server.addFault ({ { "statuses", { 500 } } })); // neither path nor prefix
    EXPECT_TRUE (server.clearFaults());

    const auto stats = server.stats();
    // Requests are counted by path without the query, so every seed adds to one entry. This test
    // sends 14 of them: 3 for the reference, 4 for the statuses, 1 corrupted, 4 body cases and 2
    // for the zeros.
    EXPECT_GE (stats["requests"]["/__test__/blob/5000"].get<int>(), 12);
    EXPECT_GE (stats["connections"].get<int>(), 1);
}

// Bad input gets a clear 4xx, and no request reaches a file outside the content root.
TEST (ReferenceServer, BadInputIsRefused)
{
    // Runs the whole table with the test mode on and off, since both settings must refuse the same
    // input.
    for (const bool testMode : { true, false })
    {
        ReferenceServer server ({ testMode, "small" });
        ASSERT_TRUE (server.ok());
        const auto cookie = signIn (server);

        struct Case
        {
            const char* method;
            std::string path;
            std::string body;
            // The accepted range of statuses, both ends included. Equal values demand one exact
            // status.
            long low, high;
        };
        // "%2e" is a dot and "%2f" a slash, so "..%2f..%2faccounts.json" decodes to
        // "../../accounts.json". 4294967296 is 2 to the 32nd, one more than 32 bits can hold: cut
        // down to that size it would become 0 instead of being refused.
        const std::vector<Case> cases = {
            { "GET", "/images/..%2f..%2faccounts.json", "", 400, 404 },
            { "GET", "/images/%2e%2e/catalog.json", "", 400, 404 },
            { "GET", "/content/1000/../../../accounts.json", "", 400, 404 },
            { "GET", "/downloads/%2e%2e%2f%2e%2e%2fsessions.json", "", 400, 404 },
            { "GET", "/content/1000/zorvan%00/x", "", 400, 404 },
            { "GET", "/products/list/linux/..%2f1000.json", "", 400, 404 },
            { "GET", "/products/list/linux/99999.json", "", 404, 404 },
            { "GET", "/products/list/linux/abc.json", "", 404, 404 },
            { "GET", "/products/list/windows/1000.json", "", 404, 404 },
            { "GET", "/products/urls/3.0.23/linux/4294967296/", "", 404, 404 },
            { "POST", "/crash/", "product=depot", 400, 400 },
            { "POST", "/account/version/", "family=../../tls/ca", 400, 400 },
            { "POST", "/login/depot/", "username=" + std::string (100000, 'a'), 413, 413 },
            { "POST", "/login/depot/", "username=%zz&password=%", 400, 400 },
            { "POST", "/account/version/", "family=zorvan%", 400, 400 },
        };
        for (const auto& c : cases)
        {
            const auto reply = httpsRequest (server.contentUrl() + c.path, server.caFile(), c.method, c.body, { cookie });
            EXPECT_GE (reply.status, c.low) << c.path;
            EXPECT_LE (reply.status, c.high) << c.path;
            EXPECT_EQ (reply.body.find ("pbkdf2"), std::string::npos) << c.path;
        }

        // The test controls do not exist outside test mode.
        if (! testMode)
        {
            EXPECT_EQ (httpsRequest (server.contentUrl() + "/__test__/faults", server.caFile(), "POST", "{}").status, 404);
        }

        // Still answering after all of it.
        EXPECT_EQ (getJson (server, "/products/owned/", cookie)["families"].size(), 2u);
    }
}

TEST (ReferenceServer, UpdateCheckVersionHistoryAndCrashUpload)
{
    ReferenceServer server;
    ASSERT_TRUE (server.ok());

    const auto older = nlohmann::json::parse (
        httpsRequest (server.contentUrl() + "/update/3.0.0/?os=linux&os-version=6.1.0&arch=x64", server.caFile()).body);
    // A missing key gives an empty text, in which "/downloads/" is not found, so an answer without
    // an update fails here.
    EXPECT_NE (older.value ("url_linux", "").find ("/downloads/"), std::string::npos);
    // SOLVI_APP_VERSION has to be a string literal, because it is joined to its neighbours at
    // compile time. For the version in use the answer must leave the address out altogether.
    const auto current = nlohmann::json::parse (
        httpsRequest (server.contentUrl() + "/update/" SOLVI_APP_VERSION "/?os=linux", server.caFile()).body);
    EXPECT_FALSE (current.contains ("url_linux"));

    const auto history = httpsRequest (server.accountUrl() + "/version/", server.caFile(), "POST", "family=zorvan&version=2.4.1");
    EXPECT_EQ (history.status, 200);
    // rfind with position 0 looks only at the very start, so this tests that the text begins with
    // the heading.
    EXPECT_EQ (history.body.rfind ("# Zorvan", 0), 0u);

    // The application asks for its own history under the product word.
    const auto depot = httpsRequest (server.accountUrl() + "/version/", server.caFile(), "POST",
                                     "family=depot&version=" SOLVI_APP_VERSION);
    EXPECT_EQ (depot.status, 200);
    EXPECT_EQ (depot.body.rfind ("# Solvi Depot", 0), 0u);
    // The line breaks on both sides demand the complete heading: "## 3.0.23" would not do for a
    // version 3.0.2.
    EXPECT_NE (depot.body.find ("\n## " SOLVI_APP_VERSION "\n"), std::string::npos) << "the running version is listed";

    const std::string boundary = "----solvi";
    std::string form;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>> {
             { "product", "depot" }, { "platform", "linux" }, { "version", "3.0.23" }, { "userID", "999999" } })
        form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    // The file name tries to climb out of its folder, and the upload must still be accepted. Each
    // part opens with "--" and the boundary, and the closing one has "--" after it too.
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"../../x.zip\"\r\n"
            "Content-Type: application/zip\r\n\r\nPK\x03\x04zip\r\n--" + boundary + "--\r\n";
    const auto upload = httpsRequest (server.contentUrl() + "/crash/", server.caFile(), "POST", form,
                                      { "Content-Type: multipart/form-data; boundary=" + boundary });
    EXPECT_EQ (nlohmann::json::parse (upload.body, nullptr, false).value ("status", ""), "success");
}

// The main products' installers write a plug-in carrying the product's version.
TEST (ReferenceServer, DemoInstallerPlacesVersionedPlugin)
{
    ReferenceServer server;
    ASSERT_TRUE (server.ok());

    const auto installer = server.contentRoot().getChildFile ("products/2000/app/Installers/Tramor Setup.exe");
    ASSERT_TRUE (installer.existsAsFile());
    const auto target = juce::File::createTempFile ("plugins");
    // The arguments are passed as a vector without a shell, so the quotes around the /DIR path
    // reach the installer as they are. The output goes to a folder beside the target, which keeps
    // it apart from the installed files.
    ChildProcess run ({ installer.getFullPathName().toStdString(), "/verysilent", "/sp-",
                        "/DIR=\"" + target.getFullPathName().toStdString() + "\"" },
                      {}, target.getSiblingFile (target.getFileName() + "-output"));
    ASSERT_EQ (run.waitForExit (30000), 0) << run.output();

    juce::MemoryBlock plugin;
    ASSERT_TRUE (target.getChildFile ("tramor.so").loadFileAsData (plugin));
    const auto* words = static_cast<const std::uint32_t*> (plugin.getData());
    // Compares whole 32-bit words, so the mark is found only at an offset divisible by 4. When it
    // is missing, find returns the end and the index equals the word count, which the next check
    // rejects before the words after it are read.
    const auto signature = std::find (words, words + plugin.getSize() / 4, 0xfeef04bdu) - words;
    ASSERT_LT (signature, (long) (plugin.getSize() / 4));
    // Each version word packs two 16-bit numbers with the larger part on top: 1.8 is 1 * 65536 + 8
    // = 65544.
    EXPECT_EQ (words[signature + 2], (1u << 16) | 8u); // 1.8
    EXPECT_EQ (words[signature + 3], 0u << 16);         // .0
    target.deleteRecursively();
}
} // namespace Solvi::test
