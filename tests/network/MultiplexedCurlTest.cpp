// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/UrlReads.h"
#include "modules/Network/MultiplexedCurl.h"
#include "network/NetworkFixture.h"
#include "support/ChildProcess.h"
#include "support/OtherNameServer.h"
#include "support/PlainHttpServer.h"
#include "support/Sandbox.h"

#include <algorithm>
#include <map>

namespace
{
using namespace Solvi;
using test::NetworkTest;

/** What a transfer's callback saw, for one URL. */
struct Seen
{
    // One transfer's callback runs many times. These counters sort the calls into body data,
    // starts of a retry and the end of the transfer, which must come at most once.
    int chunks = 0, retries = 0, finals = 0;
    bool ok = false;
    // Taken from the final callback. The attempt that ends a transfer is not counted in attempts:
    // it is 2 after the statuses 500, 500, 200, and 0 when the first reply already ends it.
    int attempts = 0, status = 0;
    juce::String errorText;
    // Size of the body the transfer collected itself; it stays 0 when a sink took the bytes.
    size_t size = 0;
};

// Queues transfers on one shared object and records their callbacks by path. A test sets limits
// and fault rules, calls add, then run, which returns once the transfers have ended or the run was
// aborted, and only then reads what was seen.
class MultiplexedCurlTest : public NetworkTest
{
protected:
    void add (const std::string& path, std::shared_ptr<MultiplexedCurl::BodySink> sink = {})
    {
        // The path is captured by value, because the caller's string is often a temporary that is
        // gone before run makes the callback.
        curl.add (address (path), [this, path] (MultiplexedCurl::Transfer& t)
        {
            auto& s = seen[path];

            if (t.finished)
            {
                ++s.finals;
                s.ok = t.ok;
                s.attempts = t.attempts;
                s.status = t.status;
                s.errorText = t.errorText;
                s.size = t.data.size();
            }
            else if (! t.ok && t.bytes == 0 && t.errorText.isNotEmpty())
            {
                // A retry has no flag of its own. It shows as a call that is neither finished nor
                // ok, with the byte count back at 0 and an error text present.
                ++s.retries;
            }
            else
            {
                ++s.chunks;
            }
        }, {}, std::move (sink));
    }

    MultiplexedCurl curl { 8 };
    // Sorted by path, which the redirect test uses to find its entry as the last one.
    std::map<std::string, Seen> seen;
};

TEST_F (MultiplexedCurlTest, NeverAttachesMoreThanTheLimitAndFinishesEveryTransfer)
{
    curl.setMaxParallel (3);
    // The delay makes the transfers overlap, so that attaching more than three at once would show
    // in getMostActive.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/__test__/blob/" }, { "delayMs", 150 } }));

    for (int i = 1; i <= 10; ++i)
        add (blobPath (1000 * i));

    EXPECT_TRUE (curl.run());
    EXPECT_LE (curl.getMostActive(), 3);
    // Without this the loop below would also pass if some transfers had never called back.
    ASSERT_EQ (seen.size(), 10u);

    for (const auto& [path, s] : seen)
    {
        EXPECT_EQ (s.finals, 1) << path;
        EXPECT_TRUE (s.ok) << path;
    }
    EXPECT_EQ (seen[blobPath (7000)].size, 7000u);
}

TEST_F (MultiplexedCurlTest, RefillAddsTransfersAsPlacesComeFreeUntilItHasNoneLeft)
{
    // One transfer per call: the last ones can only be added after earlier ones finished.
    curl.setMaxParallel (3);
    int added = 0, finishedWhenLastAdded = -1;
    const auto finished = [this]
    {
        return (int) std::count_if (seen.begin(), seen.end(), [] (const auto& entry) { return entry.second.finals > 0; });
    };
    // The run calls this to ask for more work. A call that adds nothing means there is none left,
    // and the run must then end once the transfers under way are done.
    curl.refill = [&]
    {
        if (added == 10)
            return;
        ++added;
        // Noted before the add, so after the run it holds the number of transfers that were
        // complete when the tenth was added.
        finishedWhenLastAdded = finished();
        add (blobPath (1000 * added));
    };

    EXPECT_TRUE (curl.run());
    EXPECT_EQ (added, 10);
    // Above 0, this shows that refill was also called during the run, after places had come free,
    // and not only at the start.
    EXPECT_GT (finishedWhenLastAdded, 0);
    EXPECT_LE (curl.getMostActive(), 3);
    ASSERT_EQ (finished(), 10);
    for (const auto& [path, s] : seen)
        EXPECT_TRUE (s.ok) << path;
}

TEST_F (MultiplexedCurlTest, AnAddressIsAskedForExactlyAsGiven)
{
    // A signed download address may carry "+", "/" and "=" in its query, raw or escaped; a
    // "+" read as a space, or an escape undone, would no longer match its signature.
    const std::string path = "/__test__/blob/123?seed=7&sig=a+b/c=%2Bd%2F";
    add (path);
    EXPECT_TRUE (curl.run());
    EXPECT_TRUE (seen[path].ok);

    std::vector<std::string> targets;
    for (const auto& entry : server->requests())
        if (entry.value ("path", "") == "/__test__/blob/123")
            targets.push_back (entry.value ("target", ""));
    // Comparing the whole list also checks that the address was requested exactly once.
    EXPECT_EQ (targets, std::vector<std::string> { path });
}

TEST_F (MultiplexedCurlTest, LaterConnectionsResumeTheTlsSessionButNotUnderAnotherTrust)
{
    // Each request here opens a connection of its own: two single requests, then a batch.
    for (const auto seed : { 1, 2 })
    {
        // A different seed gives each request an address of its own, by which its entry in the
        // server's log is found below.
        CurlInputStream stream (url (blobPath (10, seed)), false);
        ASSERT_EQ (stream.readEntireStreamAsString().length(), 10);
    }
    add (blobPath (10, 3));
    ASSERT_TRUE (curl.run());

    // A session made while the reference server's CA was trusted is not offered to a
    // connection that does not trust it: that one still checks, and refuses, the certificate.
    unsetenv ("SOLVI_DEPOT_CA");
    CurlInputStream untrusting (url (blobPath (10, 4)), false);
    // The return value does not tell that the certificate was refused; isUsable does.
    EXPECT_TRUE (untrusting.connect (nullptr));
    EXPECT_FALSE (untrusting.isUsable());
    // Puts the trusted CA back, which later requests in this process need.
    server->setEnvironment();

    std::map<std::string, std::string> sessions;
    for (const auto& entry : server->requests())
        sessions[entry.value ("target", "")] = entry.value ("tlsSession", "");

    EXPECT_FALSE (sessions[blobPath (10, 1)].empty()) << "nginx tells";
    EXPECT_EQ (sessions[blobPath (10, 2)], "resumed");
    // The batch resumes a session that the single streams made, so both classes share one store of
    // TLS sessions.
    EXPECT_EQ (sessions[blobPath (10, 3)], "resumed");
    // Uses count because operator[] would insert an empty entry for a request that was never
    // logged.
    EXPECT_EQ (sessions.count (blobPath (10, 4)), 0u) << "refused before a request was made";
}

TEST_F (MultiplexedCurlTest, BodiesHeldAtOnceStayWithinTheRunsBudget)
{
    // Eight bodies of 100 KB, slow enough to be under way together; room for two and a half.
    constexpr int size = 100000;
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "bytesPerSecond", 200000 } }));
    // Exactly the size of one body, so none is refused for its own length and a refusal can only
    // come from the shared budget.
    curl.maxBodySize = size;
    // 250,000 bytes: two whole bodies fit, and the third passes the budget halfway.
    curl.maxCollectedBytes = size * 5 / 2;
    // With a single attempt a refusal is final; a retry could succeed once other bodies are done
    // and hide it.
    curl.maxAttempts = 1;

    std::vector<std::string> paths;
    for (int seed = 0; seed < 8; ++seed)
        add (paths.emplace_back (blobPath (size, seed)));
    curl.run();

    int whole = 0, refused = 0;
    for (const auto& path : paths)
    {
        const auto& s = seen[path];
        EXPECT_EQ (s.finals, 1) << path;
        whole += s.ok && s.size == (size_t) size ? 1 : 0;
        refused += ! s.ok && s.errorText.contains ("together are larger") ? 1 : 0;
    }

    // How many are refused depends on how the bodies overlap in time, so only a minimum and the
    // sum below are fixed.
    EXPECT_GE (refused, 1) << "eight bodies do not fit where two and a half do";
    EXPECT_EQ (whole + refused, 8) << "each is whole or refused for the budget, nothing else";
}

TEST_F (MultiplexedCurlTest, RetriesUntilSuccessAndCountsTheFailedAttempts)
{
    // The statuses are used up in order, one per request: two failures, then the real body.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (5000) }, { "statuses", { 500, 500, 200 } } }));
    add (blobPath (5000));
    curl.run();

    const auto& s = seen[blobPath (5000)];
    EXPECT_TRUE (s.ok);
    EXPECT_EQ (s.attempts, 2);
    EXPECT_EQ (s.retries, 2) << "one callback at the start of each retry";
    EXPECT_EQ (s.finals, 1);
    EXPECT_EQ (curl.getFailedAttempts(), 2);
}

TEST_F (MultiplexedCurlTest, GivesUpAfterMaxAttempts)
{
    curl.maxAttempts = 5;
    // Twenty failures are on offer, four times the attempts allowed, so the transfer ends because
    // of its limit and not because the server recovers.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (100) }, { "statuses", std::vector<int> (20, 503) } }));
    add (blobPath (100));
    curl.run();

    const auto& s = seen[blobPath (100)];
    EXPECT_FALSE (s.ok);
    EXPECT_EQ (s.finals, 1);
    EXPECT_EQ (s.errorText, "HTTP Error 503");
    // The last failure counts here too, so five allowed attempts give 5 and the server must have
    // seen exactly five requests.
    EXPECT_EQ (curl.getFailedAttempts(), 5);
    EXPECT_EQ (server->stats()["requests"][blobRulePath (100)], 5);
}

TEST_F (MultiplexedCurlTest, OnlyStatus200CountsAsSuccess)
{
    curl.maxAttempts = 1;
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (206) }, { "statuses", { 206 } }, { "body", "part" } }));
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (204) }, { "statuses", { 204 } } }));

    add (blobPath (206));
    add (blobPath (204));
    // The target travels inside another address's query, so its own special characters have to be
    // escaped.
    add ("/__test__/redirect/2?to=" + juce::URL::addEscapeChars (blobPath (50), true).toStdString());
    curl.run();

    EXPECT_EQ (seen[blobPath (206)].errorText, "HTTP Error 206");
    EXPECT_EQ (seen[blobPath (204)].errorText, "HTTP Error 204");
    EXPECT_FALSE (seen[blobPath (204)].ok);

    // "/__test__/redirect" sorts after "/__test__/blob", so the last entry of the map is the
    // redirected transfer.
    const auto& redirected = seen.rbegin()->second;
    EXPECT_TRUE (redirected.ok) << "a 200 after redirects";
    EXPECT_EQ (redirected.size, 50u);
}

TEST_F (MultiplexedCurlTest, HttpErrorHandlerGivesUpAtOnce)
{
    std::vector<int> asked;
    // Returning true ends the transfer at once; false would leave a status to the normal retries.
    // The second 403 on offer must therefore never be fetched.
    curl.onHttpError = [&asked] (int status) { asked.push_back (status); return status == 403; };
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (403) }, { "statuses", { 403, 403 } } }));
    add (blobPath (403));
    curl.run();

    EXPECT_EQ (asked, std::vector<int> { 403 });
    EXPECT_EQ (seen[blobPath (403)].attempts, 0);
    EXPECT_FALSE (seen[blobPath (403)].ok);
}

TEST_F (MultiplexedCurlTest, AbortEndsTheRunWithoutFinalCallbacksAndTheObjectRunsAgain)
{
    // Bodies of about 2,000,000 bytes at 200,000 per second take some ten seconds, so the abort
    // finds them half received. The rule applies four times, once for each of these transfers, and
    // leaves the later one at full speed.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/__test__/blob/" }, { "bytesPerSecond", 200000 }, { "times", 4 } }));

    for (int i = 1; i <= 4; ++i)
        add (blobPath (2000000 + i));

    int turns = 0;
    // Answers false until a first chunk has arrived and for two calls after that. The third such
    // call makes turns 3 and aborts the run, so data is surely in flight by then.
    curl.shouldAbort = [&turns, this]
    {
        int chunks = 0;
        for (const auto& entry : seen)
            chunks += entry.second.chunks;
        return chunks > 0 && ++turns > 2;
    };

    // An aborted run returns true as well, so the result does not tell whether the transfers
    // completed.
    EXPECT_TRUE (curl.run());
    for (const auto& [path, s] : seen)
        EXPECT_EQ (s.finals, 0) << path;

    // Left in place, it would abort the second run after its first chunk, because turns is already
    // past 2.
    curl.shouldAbort = nullptr;
    seen.clear();
    add (blobPath (10));
    curl.run();
    EXPECT_TRUE (seen[blobPath (10)].ok) << "all handles of the aborted run were released";
}

TEST_F (MultiplexedCurlTest, TransfersShareOneHttp2Connection)
{
    for (int i = 1; i <= 20; ++i)
        add (blobPath (20000 + i));

    curl.run();

    for (const auto& [path, s] : seen)
        EXPECT_TRUE (s.ok) << path;

    // Twenty transfers are queued before any connection exists, so the first ones too must wait
    // for a shared connection instead of each opening its own.
    EXPECT_EQ (curl.getConnectionsOpened(), 1) << "every stream multiplexed on the first connection";
}

TEST_F (MultiplexedCurlTest, SinkTakesTheBodyAndStartsOverOnRetry)
{
    // Keeps a running checksum and length instead of the bytes. A retry sends the body again from
    // its first byte, so reset has to clear both.
    struct ChecksumSink : MultiplexedCurl::BodySink
    {
        bool write (const void* bytes, size_t size) override { crc.update (bytes, size); total += size; return true; }
        void reset() override { crc.reset(); total = 0; ++resets; }
        Crc32c crc;
        size_t total = 0;
        int resets = 0;
    };

    // A separate object collects the reference copy before the fault rule is added, so that
    // download is not cut off.
    MultiplexedCurl plain (1);
    std::vector<char> expected;
    plain.add (address (blobPath (300000)), [&expected] (MultiplexedCurl::Transfer& t) { if (t.finished) expected = t.data; });
    plain.run();
    ASSERT_EQ (expected.size(), 300000u);

    // Breaks the connection after 100,000 bytes, one time only, so the second attempt gets the
    // whole body.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (300000) }, { "resetAfterBytes", 100000 }, { "times", 1 } }));
    auto sink = std::make_shared<ChecksumSink>();
    add (blobPath (300000), sink);
    curl.run();

    EXPECT_TRUE (seen[blobPath (300000)].ok);
    EXPECT_EQ (seen[blobPath (300000)].size, 0u) << "the body went to the sink";
    EXPECT_EQ (sink->resets, 1);
    // Had the sink not been reset, the bytes of the broken attempt would be counted on top of the
    // 300,000.
    EXPECT_EQ (sink->total, 300000u);
    EXPECT_EQ (sink->crc.value(), Crc32c::of (expected.data(), expected.size()));
}

TEST_F (MultiplexedCurlTest, ServerThatNeverAnswersEndsAtTheLowSpeedLimit)
{
    // Makes the first timeout final; each further attempt could wait as long again.
    curl.maxAttempts = 1;
    // The silence has to last longer than the low-speed limit, or the reply would arrive and the
    // transfer succeed.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (99) }, { "delayMs", 13000 } }));
    add (blobPath (99));
    curl.run();

    const auto& s = seen[blobPath (99)];
    EXPECT_FALSE (s.ok);
    EXPECT_TRUE (s.errorText.containsIgnoreCase ("timeout") || s.errorText.containsIgnoreCase ("time")) << s.errorText;
}

TEST_F (MultiplexedCurlTest, OnlyHttpsIsSpokenForRequestsAndRedirectsAlike)
{
    test::PlainHttpServer plain;
    // Two redirects are on offer: the transfer uses one and the request stream further down the
    // other.
    ASSERT_TRUE (server->addFault ({ { "path", "/__test__/to-plain" }, { "statuses", { 302, 302 } },
                                     { "location", plain.url ("/file").toStdString() } }));

    // A second attempt would use up the redirect meant for the request stream.
    curl.maxAttempts = 1;
    add ("/__test__/to-plain");
    // Added directly, since the fixture's add turns a path into an address on the TLS server.
    curl.add (plain.url ("/file"), [this] (MultiplexedCurl::Transfer& t) { if (t.finished) seen["plain"].ok = t.ok; });
    curl.run();

    EXPECT_FALSE (seen["/__test__/to-plain"].ok) << "the redirect to http: is not followed";
    EXPECT_FALSE (seen["plain"].ok);

    // The request stream follows the same rule.
    CurlInputStream redirected (url ("/__test__/to-plain"), false);
    EXPECT_TRUE (redirected.connect (nullptr));
    EXPECT_NE (redirected.getStatusCode(), 200);
    // An http: address gives no stream at all, so callers must be ready for a null pointer.
    EXPECT_EQ (createInputStream (juce::URL (plain.url ("/file")), false), nullptr);

    // The count covers all four tries, two direct and two by redirect.
    EXPECT_EQ (plain.getConnections(), 0) << "nothing was ever sent in the clear";
}

TEST_F (MultiplexedCurlTest, AHandleWhoseCertificateChecksCannotBeSetIsNeverAttached)
{
    curl.maxAttempts = 1;

    // curl refuses a CA file name longer than it takes, so the trusted CA is not set.
    const std::string tooLong (9 * 1024 * 1024, 'a');
    ::setenv ("SOLVI_DEPOT_CA", tooLong.c_str(), 1);
    add (blobPath (10));
    curl.run();
    // Restored before the checks, so that the oversized value does not reach later connections.
    server->setEnvironment();

    EXPECT_FALSE (seen[blobPath (10)].ok);
    // The text shows that the transfer ended during set-up, not with a network error.
    EXPECT_TRUE (seen[blobPath (10)].errorText.startsWith ("TLS set-up failed")) << seen[blobPath (10)].errorText;
    for (const auto& entry : server->requests())
        EXPECT_NE (entry.value ("path", ""), blobPath (10)) << "nothing of it reached the server";
}

TEST_F (MultiplexedCurlTest, AnUnknownAuthorityAndACertificateForAnotherNameAreRefused)
{
    curl.maxAttempts = 1;

    // Without the test CA the reference server's certificate is unknown.
    unsetenv ("SOLVI_DEPOT_CA");
    add (blobPath (10));
    curl.run();
    server->setEnvironment();
    EXPECT_FALSE (seen[blobPath (10)].ok);
    EXPECT_TRUE (seen[blobPath (10)].errorText.containsIgnoreCase ("certificate")) << seen[blobPath (10)].errorText;

    // A valid certificate from the trusted CA, but for another name than the one asked.
    test::Sandbox sandbox;
    test::OtherNameServer other (sandbox.root(), juce::File (server->caFile()));
    ASSERT_TRUE (other.ready);

    bool finished = false, ok = true;
    juce::String errorText;
    curl.add ("https://127.0.0.1:" + juce::String (other.port) + "/", [&] (MultiplexedCurl::Transfer& t)
              {
                  if (t.finished)
                      finished = true, ok = t.ok, errorText = t.errorText;
              });
    curl.run();
    EXPECT_TRUE (finished);
    EXPECT_FALSE (ok);
    EXPECT_TRUE (errorText.containsIgnoreCase ("certificate") || errorText.containsIgnoreCase ("SSL")) << errorText;
}
} // namespace
