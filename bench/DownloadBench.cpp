// SPDX-License-Identifier: GPL-3.0-or-later
// Download throughput of the multiplexed transfers against curl's own parallel HTTP/2
// downloads at its best --parallel-max (8, 16, 32 or 64, each tried once first), over
// the same files of the demo catalog from the reference server (static files, as nginx
// serves them), in one run: rounds taken in turns, the medians reported. Both discard
// what they receive; aria2c, which cannot, is compared writing to disk in product_bench.
// A failed transfer on either side, or a byte count that differs, fails the benchmark.
#include "Measures.h"
#include "modules/Network/MultiplexedCurl.h"
#include "support/ReferenceServer.h"
#include "SolviVersion.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

// Signs in to a local reference server, gathers the address of each file in its catalog, then
// downloads that list again and again, once with the in-process multiplexed client and once with a
// spawned curl program. Each run yields a Figures with speed, CPU time, byte count and success,
// and main compares these pairwise. The order in main matters: the addresses come first, then the
// warm-up, then the search for curl's fastest setting, and only then the counted rounds, which use
// that setting. A round is accepted only when both sides succeeded with equal, non-zero byte
// counts.
extern char** environ;

namespace
{
using Solvi::MultiplexedCurl;
using Solvi::bench::Clock;
using Solvi::bench::median;

// Limit given to the multiplexed client in each run, and to curl in its warm-up only. The label
// "limit 8" that main prints is written out as text, so it has to change together with this value.
constexpr int parallel = 8;

double seconds (const timeval& t) { return (double) t.tv_sec + t.tv_usec / 1e6; }

// User and system time together, so that work done in the kernel for sockets and pipes counts as
// well.
double cpuSeconds (const rusage& u) { return seconds (u.ru_utime) + seconds (u.ru_stime); }

/** A plain libcurl handle with its cookie engine on: sign in once, then ask. */
class CatalogClient
{
public:
    CatalogClient (const Solvi::test::ReferenceServer& s) : server (s), easy (curl_easy_init())
    {
        curl_easy_setopt (easy, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt (easy, CURLOPT_CAINFO, server.caFile().c_str());
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body);
    }

    ~CatalogClient() { curl_easy_cleanup (easy); }

    std::string get (const std::string& path, const std::string& post = {})
    {
        // The buffer is shared by all requests of this client and collect only appends, so it must
        // be emptied before each one.
        body.clear();
        const auto address = server.contentUrl() + path;
        curl_easy_setopt (easy, CURLOPT_URL, address.c_str());

        // Options stay set on a reused handle. After the sign-in's POST the handle has to be put
        // back to GET explicitly, or the next request would be a POST again. The POST body is
        // copied by libcurl, so it need not outlive this call.
        if (post.empty())
            curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
        else
            curl_easy_setopt (easy, CURLOPT_COPYPOSTFIELDS, post.c_str());

        // The result code is not passed on: after a failed request the caller gets whatever had
        // arrived, and catalogFileUrls judges it by whether it parses as the expected JSON.
        curl_easy_perform (easy);
        return body;
    }

private:
    static size_t collect (char* data, size_t size, size_t count, void* target)
    {
        static_cast<std::string*> (target)->append (data, size * count);
        // libcurl takes any count other than the one it offered as a write error and ends the
        // transfer.
        return size * count;
    }

    // Held by reference, so the server must outlive the client.
    const Solvi::test::ReferenceServer& server;
    CURL* easy;
    std::string body;
};

/** The download address of every distinct file of every product the demo account owns. */
std::vector<std::string> catalogFileUrls (const Solvi::test::ReferenceServer& server)
{
    CatalogClient client (server);
    // Escaped because a character such as & or + in either value would otherwise change how the
    // form body is split or read. Both strings belong to libcurl and are released with curl_free.
    char* email = curl_easy_escape (nullptr, server.email().c_str(), 0);
    char* password = curl_easy_escape (nullptr, server.password().c_str(), 0);
    client.get ("/login/depot/", std::string ("&username=") + email + "&password=" + password);
    curl_free (email);
    curl_free (password);

    // Parsing without exceptions: a malformed reply becomes a discarded value, which is no object,
    // so the function returns an empty list and main stops with a message.
    const auto catalog = nlohmann::json::parse (client.get ("/products/owned/"), nullptr, false);
    // The set drops addresses that several products share and sorts the rest, so both sides fetch
    // each file once and are given the same order.
    std::set<std::string> urls;

    if (! catalog.is_object() || ! catalog.contains ("data"))
        return {};

    for (const auto& family : catalog["data"])
        for (const auto& category : family)
            for (const auto& entry : category)
            {
                // The id may be a JSON number or a string. dump() turns 1001 into 1001 but "1001"
                // into a quoted text, and unquoted() below makes both the same path segment.
                const auto id = entry.value ("PRODUCT_ID", nlohmann::json()).dump();
                const auto list = nlohmann::json::parse (client.get ("/products/urls/" SOLVI_APP_VERSION "/linux/"
                                                                     + juce::String (id).unquoted().toStdString() + "/"),
                                                         nullptr, false);
                if (list.is_object() && list.contains ("urls"))
                    for (const auto& address : list["urls"])
                    {
                        const auto text = address.get<std::string>();
                        // An address that begins with a slash is relative to the server and gets
                        // its base address in front; any other is taken as it is.
                        urls.insert (text.rfind ("/", 0) == 0 ? server.contentUrl() + text : text);
                    }
            }

    return { urls.begin(), urls.end() };
}

struct Figures
{
    double megabytesPerSecond = 0, cpu = 0;
    long long bytes = 0;
    bool ok = false;
};

Figures runMultiplexed (const std::vector<std::string>& urls)
{
    // One sink serves all transfers and only adds up sizes, so its total can be held against the
    // sum of curl's per-file sizes. A reset does not take back bytes already counted.
    struct Discard final : MultiplexedCurl::BodySink
    {
        bool write (const void*, size_t size) override { bytes += (long long) size; return true; }
        void reset() override {}
        long long bytes = 0;
    };

    auto sink = std::make_shared<Discard>();
    MultiplexedCurl curl (parallel);
    int failed = 0;

    // The callback counts only transfers that have finished without success; calls for unfinished
    // ones add nothing. The counter is captured by reference, which holds because run() is called
    // in this same function.
    for (const auto& url : urls)
        curl.add (url, [&failed] (MultiplexedCurl::Transfer& t) { failed += t.finished && ! t.ok; }, {}, sink);

    // CPU time of this process accumulates over all rounds, so the run's share is the difference
    // of two readings. Child processes are not part of RUSAGE_SELF.
    rusage before {}, after {};
    getrusage (RUSAGE_SELF, &before);
    const auto start = Clock::now();
    curl.run();
    const std::chrono::duration<double> wall = Clock::now() - start;
    getrusage (RUSAGE_SELF, &after);

    if (failed > 0)
        std::fprintf (stderr, "%d transfers failed\n", failed);

    // Megabytes are decimal: 500,000,000 bytes in 2 s give 500 / 2 = 250 MB/s.
    return { (double) sink->bytes / 1e6 / wall.count(), cpuSeconds (after) - cpuSeconds (before), sink->bytes, failed == 0 };
}

Figures runCurlCommand (const std::vector<std::string>& urls, const std::string& caFile, int curlParallel)
{
    const auto config = juce::File::createTempFile (".curlrc");
    juce::String text;
    // Each url line is paired with the output line after it. Sending the bodies to /dev/null also
    // keeps standard output free for the sizes that --write-out prints.
    for (const auto& url : urls)
        text << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    config.replaceWithText (text, false, false, "\n");

    const std::string configPath = config.getFullPathName().toStdString();
    std::vector<std::string> args { "curl", "--silent", "--show-error", "--fail", "--http2", "--parallel", "--parallel-max", std::to_string (curlParallel),
                                    "--cacert", caFile, "--write-out", "%{size_download}\n", "--config", configPath };
    // These pointers lead into the strings of args, which must not change from here until the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    if (pipe (pipeFds) != 0)
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's standard output becomes the pipe, while its errors still go to the benchmark's
    // own stderr.
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    pid_t pid = 0;
    // The clock starts before the spawn, so curl's figure includes the start and exit of its
    // process.
    const auto start = Clock::now();
    if (posix_spawnp (&pid, "curl", &actions, nullptr, argv.data(), environ) != 0)
        return {};
    // As long as this process holds the write end open, the read loop below would never see the
    // end of the output.
    close (pipeFds[1]);
    posix_spawn_file_actions_destroy (&actions);

    std::string output;
    char buffer[4096];
    // The pipe is drained before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        output.append (buffer, (size_t) n);
    close (pipeFds[0]);

    int status = 0;
    rusage usage {};
    // wait4 rather than waitpid, because it also returns the resource usage of this one child.
    wait4 (pid, &status, 0, &usage);
    const std::chrono::duration<double> wall = Clock::now() - start;
    config.deleteFile();

    long long bytes = 0;
    juce::StringArray sizes;
    sizes.addLines (output);
    for (const auto& size : sizes)
        bytes += size.getLargeIntValue();

    const auto ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    if (! ok)
        std::fprintf (stderr, "curl failed: status %d\n", status);
    return { (double) bytes / 1e6 / wall.count(), cpuSeconds (usage), bytes, ok };
}
} // namespace

int main()
{
    Solvi::test::ReferenceServer::Options options;
    options.testMode = false;
    options.catalog = "demo";
    Solvi::test::ReferenceServer server (options);

    if (! server.ok())
    {
        std::fprintf (stderr, "the reference server did not start\n");
        return 1;
    }

    server.setEnvironment();
    const auto urls = catalogFileUrls (server);

    if (urls.empty())
    {
        std::fprintf (stderr, "the demo catalog lists no files\n");
        return 1;
    }

    // One warm-up pass each, so that neither side pays for cold caches alone; then rounds
    // in turns, who goes first alternating.
    runMultiplexed (urls);
    runCurlCommand (urls, server.caFile(), parallel);

    // Stays 0 until some setting succeeds, which is how the check after the loop knows that none
    // did.
    int curlParallel = 0;
    double fastest = 0;
    for (const auto candidate : { 8, 16, 32, 64 })
        if (const auto tried = runCurlCommand (urls, server.caFile(), candidate); tried.ok && tried.megabytesPerSecond > fastest)
            fastest = tried.megabytesPerSecond, curlParallel = candidate;
    if (curlParallel == 0)
    {
        std::fprintf (stderr, "curl failed at every --parallel-max\n");
        return 1;
    }

    constexpr int rounds = 5;
    std::vector<double> ourSpeeds, theirSpeeds, ourCpu, theirCpu;
    long long bytes = 0;

    for (int round = 0; round < rounds; ++round)
    {
        Figures ours, theirs;
        // Rounds 0, 2 and 4 begin with the multiplexed client, 1 and 3 with curl. The comma
        // operator runs its left side to the end before the right.
        if (round % 2 == 0)
            ours = runMultiplexed (urls), theirs = runCurlCommand (urls, server.caFile(), curlParallel);
        else
            theirs = runCurlCommand (urls, server.caFile(), curlParallel), ours = runMultiplexed (urls);

        // Two empty runs would also agree on their byte counts, hence the separate test for zero.
        if (! ours.ok || ! theirs.ok || ours.bytes != theirs.bytes || ours.bytes == 0)
        {
            std::fprintf (stderr, "round %d failed: %lld bytes against curl's %lld\n", round + 1, ours.bytes, theirs.bytes);
            return 1;
        }

        bytes = ours.bytes;
        ourSpeeds.push_back (ours.megabytesPerSecond);
        theirSpeeds.push_back (theirs.megabytesPerSecond);
        ourCpu.push_back (ours.cpu);
        theirCpu.push_back (theirs.cpu);
    }

    // With five rounds the median is the third value in order, so a single slow or fast round
    // cannot move it far.
    const auto speed = median (ourSpeeds), theirSpeed = median (theirSpeeds);
    const auto cpu = median (ourCpu), theirCpuSeconds = median (theirCpu);
    std::printf ("download files: %zu files, %d rounds\n", urls.size(), rounds);
    std::printf ("download bytes: %.1f MB\n", (double) bytes / 1e6);
    std::printf ("multiplexed download limit 8: %.1f MB/s\n", speed);
    std::printf ("vs curl at its best, --parallel-max %d (of 8/16/32/64): %.1f MB/s, ratio %.2f\n", curlParallel, theirSpeed,
                 theirSpeed > 0 ? speed / theirSpeed : 0.0);
    std::printf ("multiplexed download cpu: %.2f s\n", cpu);
    std::printf ("vs curl cpu: %.2f s, ratio %.2f\n", theirCpuSeconds, theirCpuSeconds > 0 ? cpu / theirCpuSeconds : 0.0);
    return 0;
}
