// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/AsyncDownload.h"
#include "modules/Network/DownloadManager.h"
#include "modules/Network/JsonReply.h"
#include "modules/Network/MultiplexedCurl.h"
#include "network/NetworkFixture.h"

#include <limits>

namespace
{
using namespace Solvi;
using test::NetworkTest;
using test::pumpMessagesFor;
using test::pumpMessagesUntil;

using Result = DownloadManager::DownloadResult;

// Runs the asynchronous download classes against the fixture's test server, whose delays,
// compression, throttling and fixed replies are set up as fault rules before the request they
// apply to. Each start call or constructor returns at once, and a completion callback stores its
// outcome in a local variable. The test pumps the message loop until that variable is filled or a
// time limit passes, since the callbacks arrive through that loop. Cancelling or destroying a
// download must silence its callback, so those tests pump on afterwards and expect nothing.
TEST_F (NetworkTest, ElevenRequestsRunTenAtOnceAndTheQueueEmpties)
{
    struct Finished : DownloadManager::Listener
    {
        void downloadsFinished() override { ++count; }
        int count = 0;
    } finished;

    DownloadManager manager (3000, 1000);
    // Set before the first start, so that ten requests run and the eleventh has to be held back.
    manager.setMaxDownloads (10);
    manager.addListener (&finished);
    // The 400 ms delay keeps the first ten under way while the eleventh is added, so the count of
    // running downloads does not depend on how fast the server answers.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/__test__/blob/" }, { "delayMs", 400 } }));

    std::vector<Result> results;
    // Each request asks for a size of its own, 101 to 111 bytes, so a body shows which request it
    // belongs to in whatever order the results arrive.
    for (int i = 1; i <= 11; ++i)
        manager.startAsyncDownload (server->contentUrl() + blobPath (100 + i), {}, [&results] (const Result& r) { results.push_back (r); });

    EXPECT_EQ (manager.getNumRunning(), 10) << "the eleventh waits";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 11; }, 20000));
    // The listener hears once about the whole batch, not once per download.
    EXPECT_EQ (finished.count, 1);
    EXPECT_EQ (manager.getNumDownloads(), 0);

    for (const auto& r : results)
    {
        EXPECT_TRUE (r.ok);
        EXPECT_EQ (r.attempts, 1);
        // The third start asked for 103 bytes, so the result with downloadId 3 must hold 103.
        EXPECT_EQ ((int) r.data.getSize(), 100 + r.downloadId) << "ids count from 1 in start order";
    }
}

TEST_F (NetworkTest, GzipReplyCompletesWithUnknownTotal)
{
    // The length of a compressed reply says nothing about the length of the decoded body, so the
    // manager has no total to report in advance.
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (300000) }, { "gzip", true } }));

    DownloadManager manager (30000, 30000);
    // A fast local download must still report progress at least once, because the check for a
    // non-empty list below depends on it.
    manager.setProgressInterval (0);
    std::optional<Result> result;
    std::vector<juce::int64> totals;

    manager.startAsyncDownload (server->contentUrl() + blobPath (300000), {},
                                [&result] (const Result& r) { result = r; },
                                [&totals] (juce::int64, juce::int64 total, juce::int64) { totals.push_back (total); });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }, 20000));
    EXPECT_TRUE (result->ok);
    EXPECT_EQ (result->data.getSize(), 300000u);
    ASSERT_FALSE (totals.empty());
    // An unknown total is reported as the largest 64-bit value, not as 0 or -1. Code that shows a
    // percentage has to test for it first.
    for (auto total : totals)
        EXPECT_EQ (total, std::numeric_limits<juce::int64>::max());
}

TEST_F (NetworkTest, NotFoundKeepsTheBodyWithoutAnErrorText)
{
    DownloadManager manager (30000, 30000);
    std::optional<Result> result;
    manager.startAsyncDownload (server->contentUrl() + "/no/such/file", {}, [&result] (const Result& r) { result = r; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }, 20000));
    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->httpCode, 404);
    // The exchange itself worked, so error stays empty although ok is false. Callers must read
    // httpCode to tell a 404 from a connection that failed.
    EXPECT_EQ (result->error, "");
    EXPECT_GT (result->data.getSize(), 0u) << "the error page is kept";
}

TEST_F (NetworkTest, PostDataIsSentAndFailedConnectionsSayWhy)
{
    DownloadManager manager (3000, 1000);
    std::vector<Result> results;
    manager.startAsyncDownload (server->contentUrl() + "/__test__/echo", "&username=a%40b", [&results] (const Result& r) { results.push_back (r); });
    // Nothing is expected to listen on port 1, so this request fails before any HTTP status
    // exists.
    manager.startAsyncDownload ("https://127.0.0.1:1/", {}, [&results] (const Result& r) { results.push_back (r); });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return results.size() == 2; }, 20000));
    // The two requests may finish in either order. The echo was started first and so has id 1,
    // which tells them apart.
    const auto& echo = results[0].downloadId == 1 ? results[0] : results[1];
    const auto& refused = results[0].downloadId == 1 ? results[1] : results[0];

    // The leading ampersand and the %40 come back unchanged: post data is sent as given, neither
    // trimmed nor escaped a second time.
    EXPECT_TRUE (echo.data.toString().contains ("\"body\":\"&username=a%40b\"")) << echo.data.toString();
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.httpCode, 0);
    // 7 is libcurl's code for a connection that could not be made.
    EXPECT_TRUE (refused.error.contains ("[7]")) << refused.error;
}

TEST_F (NetworkTest, CancelAllDownloadsDeliversNothing)
{
    // A body that takes about a second, cancelled once the server has its request, beside
    // one of twice the length that is kept: the longer one arriving says the first would
    // have arrived by then.
    constexpr int shorter = 200000, longer = 400000;
    for (const auto size : { shorter, longer })
        ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (size) }, { "bytesPerSecond", 200000 } }));

    const auto requestsOf = [] (int size) { return server->stats()["requests"].value (blobRulePath (size), (std::int64_t) 0); };
    const auto before = requestsOf (shorter);

    DownloadManager cancelled (30000, 1000), kept (30000, 1000);
    bool completed = false;
    std::optional<Result> keptResult;
    cancelled.startAsyncDownload (server->contentUrl() + blobPath (shorter), {}, [&completed] (const Result&) { completed = true; },
                                  {}, {}, BodyLimits::catalog);
    kept.startAsyncDownload (server->contentUrl() + blobPath (longer), {}, [&keptResult] (const Result& r) { keptResult = r; },
                             {}, {}, BodyLimits::catalog);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return requestsOf (shorter) > before; }, 10000)) << "the request reached the server";
    cancelled.cancelAllDownloads();
    EXPECT_EQ (cancelled.getNumDownloads(), 0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return keptResult.has_value(); }, 20000));
    EXPECT_TRUE (keptResult->ok);
    EXPECT_EQ (keptResult->data.getSize(), (size_t) longer);
    EXPECT_FALSE (completed);
}

TEST_F (NetworkTest, AsyncDownloadDeliversTheWholeBodyWhateverTheStatus)
{
    std::optional<std::pair<juce::MemoryBlock, bool>> got;
    AsyncDownload ok (url (blobPath (70000)), [&got] (AsyncDownload&, const juce::MemoryBlock& data, bool success)
                      { got = { data, success }; }, 5000);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return got.has_value(); }, 20000));
    EXPECT_TRUE (got->second);
    EXPECT_EQ (got->first.getSize(), 70000u);

    got.reset();
    AsyncDownload missing (url ("/no/such/file"), [&got] (AsyncDownload&, const juce::MemoryBlock& data, bool success)
                           { got = { data, success }; }, 5000);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return got.has_value(); }, 20000));
    EXPECT_TRUE (got->second) << "the request was made; the caller judges a 404";

    // Abandoned while the server is still silent: it is let go without waiting for the
    // reply (one that waited would take the server's whole delay), and never calls back. A
    // twin that is kept answers when the reply comes; by then the abandoned one would have.
    constexpr int delayMs = 5000;
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (10) }, { "delayMs", delayMs } }));
    const auto before = server->stats()["requests"].value (blobRulePath (10), (std::int64_t) 0);
    bool called = false;
    got.reset();
    AsyncDownload twin (url (blobPath (10, 2)), [&got] (AsyncDownload&, const juce::MemoryBlock& data, bool success) { got = { data, success }; }, 10000);
    auto abandoned = std::make_unique<AsyncDownload> (url (blobPath (10)), [&called] (AsyncDownload&, const juce::MemoryBlock&, bool) { called = true; }, 10000);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server->stats()["requests"].value (blobRulePath (10), (std::int64_t) 0) >= before + 2; }, 10000));
    const auto asked = juce::Time::getMillisecondCounter();
    abandoned.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - asked, (juce::uint32) delayMs - 1000) << "it did not wait for the reply";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return got.has_value(); }, 20000));
    EXPECT_FALSE (called);
}

TEST_F (NetworkTest, ARepliesBodyStopsAtTheLimitOfItsKind)
{
    constexpr juce::int64 limit = 50000;
    const auto longer = blobPath (400000);

    // The length announced, and the length unknown until the end (compressed).
    for (const bool announced : { true, false })
    {
        SCOPED_TRACE (announced ? "length announced" : "length unknown");
        // Each round starts without rules: the first needs a plain reply with its length, and a
        // compression rule is added only for the second.
        ASSERT_TRUE (server->clearFaults());
        if (! announced)
        {
            ASSERT_TRUE (server->addFault ({ { "prefix", "/__test__/blob/" }, { "gzip", true } }));
        }

        DownloadManager manager (30000, 30000);
        std::optional<Result> result;
        manager.startAsyncDownload (server->contentUrl() + longer, {}, [&result] (const Result& r) { result = r; }, {}, {}, limit);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return result.has_value(); }, 20000));
        EXPECT_FALSE (result->ok);
        // At most 50,001 of the 400,000 bytes are held: the manager may keep the one byte that
        // shows the limit was passed, but must not go on collecting.
        EXPECT_LE ((juce::int64) result->data.getSize(), limit + 1);

        std::optional<bool> success;
        AsyncDownload single (url (longer), [&success] (AsyncDownload&, const juce::MemoryBlock&, bool ok) { success = ok; }, 5000, limit);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return success.has_value(); }, 20000));
        EXPECT_FALSE (*success);
    }

    // A JSON reply, whole and well formed, only longer than its kind allows (a smaller
    // limit: a fault rule is a form post, which the server takes up to 8 KB).
    ASSERT_TRUE (server->clearFaults());
    constexpr juce::int64 jsonLimit = 4000;
    // 2500 digits, 2499 commas and two brackets make 5001 characters, 1001 over the limit.
    const auto document = nlohmann::json (std::vector<int> (2500, 7)).dump();
    ASSERT_TRUE (server->addFault ({ { "path", "/__test__/long.json" }, { "reply", document } }));
    const auto reply = fetchJson (url ("/__test__/long.json"), {}, 5000, 20000, jsonLimit);
    EXPECT_FALSE (reply.hasDocument());
    // The error names the limit and not a parse failure, so a document that is too long can be
    // told from a malformed one.
    EXPECT_EQ (reply.bodyError, bodyTooLargeText (jsonLimit));

    // A body too long now is as long on the next attempt: no further attempt is made.
    ASSERT_TRUE (server->clearFaults());
    MultiplexedCurl curl (4);
    curl.maxBodySize = limit;
    bool ok = true;
    size_t kept = 0;
    // One byte longer than the blob fetched above, so the server's request count for this path
    // belongs to this transfer alone.
    curl.add (address (blobPath (400001)), [&] (MultiplexedCurl::Transfer& t)
              {
                  if (t.finished)
                      ok = t.ok, kept = t.data.size();
              });
    // The limit is inclusive: exactly 50,000 bytes must succeed.
    curl.add (address (blobPath ((int) limit)), [] (MultiplexedCurl::Transfer& t) { EXPECT_TRUE (! t.finished || t.ok) << "one at the limit is whole"; });
    curl.run();
    EXPECT_FALSE (ok);
    // Here not even one byte beyond the limit is kept, unlike the limit + 1 allowed for the
    // manager above.
    EXPECT_LE ((juce::int64) kept, limit);
    EXPECT_EQ (server->stats()["requests"][blobRulePath (400001)], 1);
}
} // namespace
