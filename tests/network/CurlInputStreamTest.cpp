// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/BodyLimits.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/UrlReads.h"
#include "modules/Network/JsonReply.h"
#include "network/NetworkFixture.h"
#include "support/OtherNameServer.h"
#include "support/Sandbox.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

namespace
{
using namespace Solvi;
using test::NetworkTest;

// Runs the libcurl-based input stream against a local test server, covering decoding, size limits,
// redirects, seeking, uploads, failures, certificates and cancellation. A test that needs
// misbehaviour first adds a fault rule for a path and then opens that path, either with
// CurlInputStream directly or through helpers such as createInputStream and fetchJson. The class
// keeps a failed transfer's reason as error text, while createInputStream turns a failure into a
// null pointer. The server object is shared, so its rules and environment have to be put back
// between cases that would affect each other.
class CurlInputStreamTest : public NetworkTest
{
protected:
    /** The echoed request, header names in lower case. */
    static nlohmann::json echoed (juce::InputStream& in)
    {
        auto reply = nlohmann::json::parse (in.readEntireStreamAsString().toStdString(), nullptr, false);
        auto headers = nlohmann::json::object();

        // Indexing a missing "headers" key adds a null, which is not an object, so the result is
        // then an empty set of headers.
        if (reply.is_object() && reply["headers"].is_object())
            for (const auto& [name, value] : reply["headers"].items())
                headers[juce::String (name).toLowerCase().toStdString()] = value;

        // Header names are case-insensitive in HTTP, so tests look them up in lower case whatever
        // spelling was sent.
        reply["headers"] = headers;
        return reply;
    }

    // A transfer that breaks off gives a shorter block and no error here; callers must compare the
    // size or ask the stream for its error text.
    static juce::MemoryBlock readAll (juce::InputStream& in)
    {
        juce::MemoryBlock block;
        in.readIntoMemoryBlock (block);
        return block;
    }
};

TEST_F (CurlInputStreamTest, GzipBodyHasUnknownLengthAndDecodedBytes)
{
    // Read before the gzip rule is added, because both requests use the same path and this one
    // supplies the expected bytes.
    CurlInputStream plain (url (blobPath (50000)), false);
    EXPECT_EQ (plain.getTotalLength(), 50000) << "Content-Length without an encoding";
    const auto expected = readAll (plain);
    ASSERT_EQ (expected.getSize(), 50000u);

    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (50000) }, { "gzip", true } }));
    CurlInputStream zipped (url (blobPath (50000)), false);
    // A Content-Length would count the encoded bytes, not those the reader receives, so the length
    // is reported as unknown.
    EXPECT_EQ (zipped.getTotalLength(), -1);
    EXPECT_TRUE (zipped.getResponseHeaders().containsKey ("Content-Encoding"));
    EXPECT_EQ (readAll (zipped), expected) << "the reader gets the decoded bytes";
    EXPECT_TRUE (zipped.isExhausted());
}

/** The most memory the process has held since the last call, in bytes: the kernel's peak
    is reset on every call. */
juce::int64 peakMemorySinceLastAsked()
{
    // Read before the reset below, which would otherwise wipe out the peak being asked for.
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    // The kernel gives the figure in kB and number parsing stops at the unit, so "2048 kB" becomes
    // 2097152 bytes.
    const auto peak = status.fromFirstOccurrenceOf ("VmHWM:", false, false).trim().getLargeIntValue() * 1024;
    // Writing 5 to clear_refs sets the peak resident size back to the current one.
    juce::File ("/proc/self/clear_refs").replaceWithText ("5");
    return peak;
}

TEST_F (CurlInputStreamTest, CompressedBodyIsStoppedAtItsLimitAsItIsDecoded)
{
    // 10 GiB of zeros, gzip-encoded to about 10 MB: far past every limit once decoded.
    const auto bomb = [] { return server->addFault ({ { "path", blobRulePath (1) }, { "gzipZeros", (juce::int64) 10 << 30 }, { "times", 1 } }); };
    const auto limit = BodyLimits::serverReply;

    const struct
    {
        const char* reader;
        // Returns true only if the reader turned the body down because of its size, so each lambda
        // has to tell that apart from a failed connection where it can.
        std::function<bool()> refuses;
    } readers[] = {
        { "JSON reply", [&] { return fetchJson (url (blobPath (1)), {}, 10000, 120000, limit).bodyError == bodyTooLargeText (limit); } },
        { "whole body", [&]
          {
              CurlInputStream stream (url (blobPath (1)), false);
              stream.setMaxBodyBytes (limit);
              // Requiring connect to succeed shows that the refusal comes from reading the body,
              // not from reaching the server.
              return stream.connect (nullptr) && ! readBody (stream, limit).has_value();
          } },
    };

    for (const auto& r : readers)
    {
        // The rule is limited to one use, so each reader needs its own.
        ASSERT_TRUE (bomb());
        // Called only to reset the peak; the result, which covers earlier work, is dropped.
        peakMemorySinceLastAsked();
        // The baseline is subtracted from the peak so that memory held before this case does not
        // count. It goes unused when a sanitizer build leaves out the comparison.
        [[maybe_unused]] const auto before = juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue() * 1024;

        EXPECT_TRUE (r.refuses()) << r.reader;
        // The stream's buffer and the reader's copy, each up to the limit, and their growth:
        // tens of MB at most, where one read of the network used to decode to hundreds.
        // AddressSanitizer keeps freed memory aside for a while, so there the figure says
        // nothing about what the code holds.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        EXPECT_LT (peakMemorySinceLastAsked() - before, 8 * limit) << r.reader;
#endif
    }
}

TEST_F (CurlInputStreamTest, RedirectChainKeepsOnlyTheFinalResponse)
{
    // The target is escaped so that its slashes and other special characters survive as the value
    // of a query parameter.
    CurlInputStream stream (url ("/__test__/redirect/3?to=" + juce::URL::addEscapeChars (blobPath (10), true)), false);
    ASSERT_TRUE (stream.connect (nullptr));
    EXPECT_EQ (stream.getStatusCode(), 200);
    // The redirect responses carry X-Hop, as the second half shows, so its absence means the
    // headers of earlier hops were dropped.
    EXPECT_FALSE (stream.getResponseHeaders().containsKey ("X-Hop"));
    EXPECT_EQ (readAll (stream).getSize(), 10u);

    CurlInputStream noFollow (url ("/__test__/redirect/1?to=/"), false);
    noFollow.setMaxRedirects (0);
    // With redirects off, a 302 is an ordinary answer: connect succeeds and the status and headers
    // are those of the redirect itself.
    ASSERT_TRUE (noFollow.connect (nullptr));
    EXPECT_EQ (noFollow.getStatusCode(), 302);
    EXPECT_TRUE (noFollow.getResponseHeaders().containsKey ("X-Hop"));
}

TEST_F (CurlInputStreamTest, SeeksForwardOnly)
{
    CurlInputStream whole (url (blobPath (300000)), false);
    const auto expected = readAll (whole);

    CurlInputStream stream (url (blobPath (300000)), false);
    char first[10];
    ASSERT_EQ (stream.read (first, 10), 10);

    // The stream is at 10 after the first read, so 5 would need bytes that have already been
    // handed out.
    EXPECT_FALSE (stream.setPosition (5)) << "backwards";
    EXPECT_TRUE (stream.setPosition (10)) << "where it is";
    ASSERT_TRUE (stream.setPosition (250000)) << "forward, past what is buffered";
    EXPECT_EQ (stream.getPosition(), 250000);

    char next[100];
    ASSERT_EQ (stream.read (next, 100), 100);
    // Comparing with the same offset of a separately read copy shows that the seek landed on
    // exactly byte 250000, not merely that the position says so.
    EXPECT_EQ (std::memcmp (next, static_cast<const char*> (expected.getData()) + 250000, 100), 0);

    EXPECT_FALSE (stream.setPosition (400000)) << "beyond the end";
}

TEST (CurlInputStreamTimeouts, ZeroMeansFiveThousandSecondsAndNegativeMeansNone)
{
    // Milliseconds are rounded up to whole seconds, so 1001 gives 2. Rounding down would turn 1 ms
    // into 0, which libcurl takes as a request for its default timeout.
    const std::pair<int, std::optional<long>> cases[] = { { 0, 5000L }, { 1, 1L }, { 1000, 1L }, { 1001, 2L },
                                                          { 30000, 30L }, { -1, std::nullopt } };
    for (const auto& [ms, seconds] : cases)
        EXPECT_EQ (CurlInputStream::connectTimeoutSeconds (ms), seconds) << ms;
}

TEST_F (CurlInputStreamTest, LocalFilesAreReadFromDisk)
{
    test::Sandbox sandbox;
    const auto file = sandbox.root().getChildFile ("local.txt");
    file.replaceWithText ("from disk");
    const auto fileUrl = juce::URL (file);

    // A file URL goes through the same three helpers as a network address, so callers need no
    // separate path for local files.
    auto stream = createInputStream (fileUrl, false);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), "from disk");
    EXPECT_EQ (readUrlToString (fileUrl), "from disk");

    juce::MemoryBlock block;
    EXPECT_TRUE (readUrlToMemory (fileUrl, block));
    EXPECT_EQ (block.toString(), "from disk");
}

TEST_F (CurlInputStreamTest, PostsFormEncodedBodyWithHeadersAndMethods)
{
    // The body is the escaped parameters followed directly by the POST data, so that data has to
    // bring its own leading "&".
    const auto echo = url ("/__test__/echo").withParameter ("name", "a b@c").withPOSTData ("&extra=1");
    juce::StringPairArray headers;
    int status = 0;
    auto stream = createInputStream (echo, true, nullptr, nullptr, "X-Test: yes", 0, &headers, &status);
    ASSERT_NE (stream, nullptr);
    // The status is already filled in when the call returns, before any of the body is read.
    EXPECT_EQ (status, 200);

    const auto reply = echoed (*stream);
    EXPECT_EQ (reply["method"], "POST");
    EXPECT_EQ (reply["body"], "name=a%20b%40c&extra=1");
    EXPECT_EQ (reply["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ (reply["headers"]["x-test"], "yes");
    // The version is asked of the libcurl in use at run time, so the expectation holds whichever
    // one is installed.
    EXPECT_EQ (reply["headers"]["user-agent"], "curl/" + std::string (curl_version_info (CURLVERSION_NOW)->version));

    auto put = createInputStream (url ("/__test__/echo").withPOSTData ("{}"), true, nullptr, nullptr,
                                  "Content-Type: application/json", 0, nullptr, nullptr, 5, "PUT");
    ASSERT_NE (put, nullptr);
    const auto putReply = echoed (*put);
    EXPECT_EQ (putReply["method"], "PUT");
    EXPECT_EQ (putReply["headers"]["content-type"], "application/json") << "the caller's own type is kept";
}

TEST_F (CurlInputStreamTest, ListenerThatSaysNoAbortsThePost)
{
    struct Refusing : CurlInputStream::Listener
    {
        // Returning false asks for the upload to be aborted; the counter shows that the listener
        // is not asked again afterwards.
        bool sendProgress (CurlInputStream&, int, int) override { ++calls; return false; }
        int calls = 0;
    } refusing;

    CurlInputStream stream (url ("/__test__/echo").withPOSTData (juce::String::repeatedString ("x", 200000)), true);
    EXPECT_FALSE (stream.connect (&refusing));
    EXPECT_EQ (refusing.calls, 1);
    EXPECT_FALSE (stream.isUsable()) << "the handles are released";

    char byte;
    // Reading after the abort gives 0 bytes at once instead of waiting for a transfer that no
    // longer exists.
    EXPECT_EQ (stream.read (&byte, 1), 0);
}

TEST_F (CurlInputStreamTest, TransportErrorsReportOnceAndNeverHang)
{
    // Nothing listens on port 1 of the loopback address.
    CurlInputStream refused (juce::URL ("https://127.0.0.1:1/"), false);
    refused.setTimeout (2000);
    EXPECT_TRUE (refused.connect (nullptr)) << "the handles survive a failed transfer";
    // Kept in a variable because asking for the text also clears it, as the second call below
    // shows.
    const auto first = refused.getErrorText();
    // 7 is libcurl's code for a failed connection.
    EXPECT_TRUE (first.contains ("[7]")) << first;
    // The bare suffix " [7]" is 4 characters long, so anything longer includes a message in front
    // of the code.
    EXPECT_GT (first.length(), 4);
    EXPECT_EQ (refused.getErrorText(), " [7]") << "the message is given once";
    EXPECT_EQ (createInputStream (juce::URL ("https://127.0.0.1:1/"), false), nullptr);

    EXPECT_EQ (createInputStream (juce::URL ("not a url at all"), false), nullptr);

    struct Case
    {
        nlohmann::json rule;
        const char* what;
    };

    const Case cases[] = {
        { { { "path", blobRulePath (400000) }, { "resetAfterBytes", 1000 } }, "connection reset" },
        { { { "path", blobRulePath (400000) }, { "truncateAfterBytes", 1000 } }, "truncated body" },
        { { { "path", blobRulePath (400000) }, { "gzip", true }, { "corruptGzip", true } }, "corrupted gzip" },
    };

    for (const auto& c : cases)
    {
        // The three cases share one path, so the previous rule must go before the next is added.
        ASSERT_TRUE (server->clearFaults());
        ASSERT_TRUE (server->addFault (c.rule));

        CurlInputStream stream (url (blobPath (400000)), false);
        const auto received = readAll (stream);
        EXPECT_LT (received.getSize(), 400000u) << c.what;
        // A broken transfer still has to count as exhausted, or a caller that loops until the end
        // would never stop.
        EXPECT_TRUE (stream.isExhausted()) << c.what;
        EXPECT_TRUE (stream.getErrorText().isNotEmpty()) << c.what;
    }
}

TEST_F (CurlInputStreamTest, AnUnknownAuthorityAndACertificateForAnotherNameAreRefused)
{
    // The single requests of the sign-in, the self-update and the crash upload: the
    // reference server without its CA, and a server the CA vouches for under another name.
    test::Sandbox sandbox;
    test::OtherNameServer other (sandbox.root(), juce::File (server->caFile()));
    ASSERT_TRUE (other.ready);

    const std::pair<const char*, juce::URL> cases[] = {
        { "an unknown authority", url (blobPath (10)) },
        { "a certificate for another name", juce::URL ("https://127.0.0.1:" + juce::String (other.port) + "/") },
    };
    for (const auto& [what, address] : cases)
    {
        // Only the first case runs without the CA. The second needs it, so that the wrong name is
        // the one reason left to refuse.
        const auto unknownAuthority = juce::String (what) == "an unknown authority";
        if (unknownAuthority)
            unsetenv ("SOLVI_DEPOT_CA");
        CurlInputStream stream (address, false);
        EXPECT_TRUE (stream.connect (nullptr)) << what;
        EXPECT_FALSE (stream.isUsable()) << what;
        EXPECT_TRUE (stream.getErrorText().containsIgnoreCase ("certificate") || stream.getErrorText().containsIgnoreCase ("SSL"))
            << what << ": libcurl's own reason, " << stream.getErrorText();
        // Runs after each case so that the variable removed for the first is set again before the
        // next.
        server->setEnvironment();
    }
}

TEST_F (CurlInputStreamTest, CancelFromAnotherThreadUnblocksTheReader)
{
    ASSERT_TRUE (server->addFault ({ { "path", blobRulePath (100000) }, { "delayMs", 6000 } }));
    CurlInputStream stream (url (blobPath (100000)), false);

    // The cancel comes at 300 ms, while the reader is still waiting for a reply that is held back
    // for 6000 ms.
    std::thread canceller ([&stream] { juce::Thread::sleep (300); stream.cancel(); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    char byte;
    EXPECT_EQ (stream.read (&byte, 1), 0);
    // The 4000 ms bound lies well above the cancel at 300 ms and below the server's delay, so only
    // a read woken by the cancel can meet it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000) << "woken at once, not after the 5 s wait";
    // The thread uses stream by reference and must end before stream goes out of scope; destroying
    // a thread that is still joinable would also terminate the program.
    canceller.join();
}
} // namespace
