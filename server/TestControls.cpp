// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestControls.h"
#include "BrokenReplies.h"

#include "Reply.h"
#include "RequestFaults.h"
#include "TextHelpers.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace Depot
{
namespace
{
    // Per thread, so requests served in parallel do not see each other's fault. The hook writes
    // both values and later code on the same thread reads them through the accessors below; work
    // moved to another thread would not find them.
    thread_local std::optional<FaultAction> faultOfThisRequest;
    thread_local bool contentRequest = false;

    bool isLoopback (const std::string& address)
    {
        return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
    }

    // nginx names the real client in X-Real-IP; the direct peer must be loopback too.
    bool fromLoopback (const httplib::Request& request)
    {
        // The peer is checked before the header, since a remote client could write any X-Real-IP
        // it likes.
        if (! isLoopback (request.remote_addr))
            return false;
        return ! request.has_header ("X-Real-IP") || isLoopback (request.get_header_value ("X-Real-IP"));
    }

    // What nginx says of the client's TLS handshake; a request that came without it
    // (served by this process itself) is not known.
    std::string tlsSessionOf (const httplib::Request& request)
    {
        const auto reused = request.get_header_value ("X-Tls-Session-Reused");
        return reused == "r" ? "resumed" : reused == "." ? "new" : "";
    }

    // Scrambles a 64-bit number into another that looks unrelated. It keeps no state, so equal
    // input gives equal output, and the unsigned overflow is intended. Changing a constant changes
    // the bytes of every blob.
    std::uint64_t mix (std::uint64_t x)
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    // Computes the bytes on demand from seed and position instead of storing them, so a large blob
    // needs no memory and a range request gets the same bytes as a full download.
    BodySource blob (std::uint64_t size, std::uint64_t seed)
    {
        return { size, [size, seed] (std::uint64_t offset, char* into, std::size_t length)
                 {
                     // The last piece may be shorter than asked: size 10, offset 8 and length 4
                     // give 2 bytes. The offset must not exceed the size, or the unsigned
                     // subtraction wraps.
                     const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (length, size - offset));
                     for (std::size_t i = 0; i < n; ++i)
                     {
                         const auto position = offset + i;
                         // One mixed word supplies eight bytes, lowest first. Position 10 uses
                         // word 1 and its byte 2, a shift by 16 bits. Working from the absolute
                         // position keeps the result independent of how the reads are split.
                         const auto word = mix (seed * 0x100000001b3ull + position / 8);
                         into[i] = static_cast<char> (word >> ((position % 8) * 8));
                     }
                     return n;
                 } };
    }

    // Returns how many connections nginx has accepted so far, or -1 when no port is set or the
    // status page does not answer with 200. The short timeouts keep the statistics request from
    // hanging on it.
    std::int64_t nginxConnections (int port)
    {
        if (port <= 0)
            return -1;
        httplib::Client client ("127.0.0.1", port);
        client.set_connection_timeout (2);
        client.set_read_timeout (2);
        const auto result = client.Get ("/");
        if (! result || result->status != 200)
            return -1;

        // "Active connections: 1 \nserver accepts handled requests\n 5 5 9 \n..."
        std::istringstream text (result->body);
        std::string line;
        // Skips the count of active connections and the column titles. The third line then starts
        // with the accepted connections, 5 in the sample above.
        std::getline (text, line);
        std::getline (text, line);
        std::int64_t accepts = -1;
        text >> accepts;
        return accepts;
    }
} // namespace

const std::optional<FaultAction>& currentFault() { return faultOfThisRequest; }

void setCurrentFault (std::optional<FaultAction> fault) { faultOfThisRequest = std::move (fault); }

bool isContentRequest() { return contentRequest; }

void setContentRequest (bool content) { contentRequest = content; }

// Returning Unhandled lets the request go on to its normal route, while Handled ends it with the
// reply built here. The context is captured by reference and must outlive the server's use of this
// handler.
void installRequestHook (httplib::Server& server, ServerContext& context)
{
    server.set_pre_routing_handler (
        [&context] (const httplib::Request& request, httplib::Response& response)
        {
            {
                // The inner block releases the lock before any fault delay, so a sleeping request
                // does not hold up the counting of others.
                const std::lock_guard<std::mutex> guard (context.statsLock);
                ++context.requestCounts[request.path];
                if (context.testMode)
                    context.requestLog.push_back ({ std::chrono::system_clock::now(), request.method, request.path, request.target,
                                                    tlsSessionOf (request) });
            }

            // Threads serve many requests, so both values are set anew before any early return.
            // Otherwise a request without a rule would inherit the fault of the one before it.
            setCurrentFault (std::nullopt);
            setContentRequest (request.path.rfind ("/content/", 0) == 0);
            // The fault and statistics controls are counted above but take no rule, so a broad
            // rule cannot stop a test from clearing the rules or reading the counts.
            if (! context.testMode || request.path.rfind ("/__test__/faults", 0) == 0
                || request.path == "/__test__/stats")
                return httplib::Server::HandlerResponse::Unhandled;

            auto fault = context.faults.take (request.path);
            if (! fault)
                return httplib::Server::HandlerResponse::Unhandled;

            if (fault->delayMs > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (fault->delayMs));

            // The server library answers ranges on its own; forgetting the request's range
            // makes it answer as a server without them does.
            if (fault->ignoreRange)
                const_cast<httplib::Request&> (request).ranges.clear();

            // Copied out first, because the fault is moved into the thread's slot below and must
            // not be read afterwards.
            const auto status = fault->status;
            const auto location = fault->location;
            const auto image = brokenImage (fault->image);
            const auto gzipZeros = fault->gzipZeros;
            const auto headers = fault->headers;
            // A status other than 200 always has a body here, even an empty one, so such a rule
            // always answers the request itself. With 200 a broken image wins over a prepared
            // reply, and with neither the request goes on to its normal route.
            const auto body = status != 200 ? std::optional<std::string> (fault->body) : (image ? image : fault->reply);
            // Stored before the returns below, so code that runs later on this thread, such as the
            // normal route, can still apply the rest of the rule through currentFault.
            setCurrentFault (std::move (fault));

            // A negative count means the rule asks for no zeros. This case comes first and
            // therefore wins over an image or a reply.
            if (status == 200 && gzipZeros >= 0)
            {
                response.set_header ("Content-Encoding", "gzip");
                sendBody (response, "application/octet-stream", gzipOfZeros (static_cast<std::uint64_t> (gzipZeros)));
                return httplib::Server::HandlerResponse::Handled;
            }

            if (! body)
                return httplib::Server::HandlerResponse::Unhandled;

            response.status = status;
            if (! location.empty())
                response.set_header ("Location", location);
            for (const auto& [name, value] : headers)
                response.set_header (name, value);
            const auto type = status != 200 ? "text/plain" : (image ? "application/octet-stream" : "application/json");
            sendBody (response, type, BodySource::fromText (*body));
            return httplib::Server::HandlerResponse::Handled;
        });
}

void addTestControls (httplib::Server& server, ServerContext& context)
{
    // Every control refuses a client that is not on this machine.
    auto guarded = [] (auto handler)
    {
        // The handler is copied into the returned function, which the server keeps after
        // addTestControls has returned.
        return [handler] (const httplib::Request& request, httplib::Response& response)
        {
            if (! fromLoopback (request))
                return sendError (response, 403, "Test controls answer loopback clients only.");
            handler (request, response);
        };
    };

    server.Post ("/__test__/faults", guarded ([&context] (const httplib::Request& request, httplib::Response& response)
    {
        // Parsing without exceptions turns malformed JSON into a discarded value, which goes to
        // the rule check like any other input.
        const auto rule = nlohmann::json::parse (request.body, nullptr, false);
        if (const auto error = context.faults.add (rule))
            return sendError (response, 400, *error);
        sendJson (response, { { "status", "success" } });
    }));

    server.Delete ("/__test__/faults", guarded ([&context] (const httplib::Request&, httplib::Response& response)
    {
        context.faults.clear();
        sendJson (response, { { "status", "success" } });
    }));

    server.Get (R"(/__test__/blob/(\d+))", guarded ([] (const httplib::Request& request, httplib::Response& response)
    {
        // The route admits digits only, and a number too large for 64 bits becomes the largest
        // value. A missing seed counts as 0.
        const auto size = std::strtoull (request.matches[1].str().c_str(), nullptr, 10);
        const auto seed = std::strtoull (request.get_param_value ("seed").c_str(), nullptr, 10);
        sendBody (response, "application/octet-stream", blob (size, seed));
    }));

    server.Get (R"(/__test__/redirect/(\d+))", guarded ([] (const httplib::Request& request, httplib::Response& response)
    {
        const auto to = request.get_param_value ("to");
        // Only a path on this server: no open redirect to another host.
        if (to.empty() || to[0] != '/' || to.rfind ("//", 0) == 0 || to.find ('\\') != std::string::npos
            || to.find_first_of ("\r\n") != std::string::npos)
            return sendError (response, 400, "\"to\" must be a path on this server.");

        const auto left = std::atoi (request.matches[1].str().c_str());
        // The first request carries no hop, which reads as 0 and is raised to 1.
        const auto hop = std::max (1, std::atoi (request.get_param_value ("hop").c_str()));
        // A count of 0 goes straight to the target, without an X-Hop header.
        if (left <= 0)
            return response.set_redirect (to);

        response.set_header ("X-Hop", std::to_string (hop));
        if (left == 1)
            return response.set_redirect (to);
        // Each step lowers the count and raises the hop: a count of 3 gives three redirects with
        // X-Hop 1, 2 and 3, the last one to the target. The target is encoded so that an "&" or
        // "?" in it stays part of "to".
        response.set_redirect ("/__test__/redirect/" + std::to_string (left - 1) + "?to="
                               + httplib::detail::encode_query_param (to) + "&hop=" + std::to_string (hop + 1));
    }));

    auto echo = guarded ([] (const httplib::Request& request, httplib::Response& response)
    {
        // Names in lower case (HTTP/2 sends them so anyway); the server library's own
        // notes about the socket are not request headers.
        auto headers = nlohmann::json::object();
        for (const auto& [name, value] : request.headers)
        {
            if (name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" || name == "REMOTE_PORT")
                continue;
            auto lower = name;
            std::transform (lower.begin(), lower.end(), lower.begin(),
                            [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
            // A header sent more than once shows only the value visited last, since each
            // assignment replaces the one before.
            headers[lower] = value;
        }

        // Taken from the raw target so that the test sees the query with its escapes as sent.
        const auto mark = request.target.find ('?');
        const auto query = mark == std::string::npos ? std::string() : request.target.substr (mark + 1);

        sendJson (response, { { "method", request.method },
                              { "path", request.path },
                              { "query", query },
                              { "headers", headers },
                              { "body", request.body } });
    });
    server.Get ("/__test__/echo", echo);
    server.Post ("/__test__/echo", echo);
    server.Put ("/__test__/echo", echo);
    server.Delete ("/__test__/echo", echo);

    server.Get ("/__test__/stats", guarded ([&context] (const httplib::Request&, httplib::Response& response)
    {
        nlohmann::json counts = nlohmann::json::object();
        {
            // The counts are copied under the lock and the reply is built after its release, so
            // the query to nginx does not block other requests. This request is already among the
            // counts, because the hook ran first.
            const std::lock_guard<std::mutex> guard (context.statsLock);
            for (const auto& [path, count] : context.requestCounts)
                counts[path] = count;
        }
        sendJson (response, { { "requests", counts },
                              { "connections", nginxConnections (context.nginxStatusPort) },
                              { "bodyBytes", bodyBytesSent() },
                              { "contentBodyBytes", contentBodyBytesSent() } });
    }));

    // Every request so far, in order of arrival; "at" in milliseconds since 1970 UTC.
    server.Get ("/__test__/requests", guarded ([&context] (const httplib::Request&, httplib::Response& response)
    {
        auto log = nlohmann::json::array();
        {
            // The hook appends under this same lock, which keeps the vector from being reallocated
            // during the loop.
            const std::lock_guard<std::mutex> guard (context.statsLock);
            for (const auto& entry : context.requestLog)
                log.push_back ({ { "at", std::chrono::duration_cast<std::chrono::milliseconds> (entry.at.time_since_epoch()).count() },
                                 { "method", entry.method },
                                 { "path", entry.path },
                                 { "target", entry.target },
                                 { "tlsSession", entry.tlsSession } });
        }
        sendJson (response, log);
    }));
}
} // namespace Depot
