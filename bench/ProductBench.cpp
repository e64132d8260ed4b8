// SPDX-License-Identifier: GPL-3.0-or-later
// The product engine end to end against the reference server, each figure beside the
// tools people would pick instead, writing the same files to disk in the same run: curl
// at its best --parallel-max and aria2c at its best -j and -x (bench/PeerDownloads.cpp).
// Products: the demo catalog's largest, 2 GB in files of 500 MB, 2,000 small files, and
// sample libraries of 2,000, 20,000 and 100,000 files in nested folders. All of them are
// static files that nginx serves from a folder laid out once per machine
// (bench/StaticContent.cpp), as a CDN would, so that every side measures its client.
// Rounds rotate between the sides and medians are reported; a round that failed, on any
// side, ends the benchmark with an error instead of a figure.
//
// Every install runs in a client process of its own (this program started again with
// --client), so that its peak memory is its own: the server's processes belong to the
// parent. The deep check is check_bench's.
//
// An install ends only once its files are flushed to the disk, which curl never waits
// for. Each figure is therefore shown beside the same install without the flush: those
// clients run with LD_PRELOAD naming the no_disk_flush library built beside this program
// (bench/NoDiskFlush.cpp), whose syncfs, fsync and fdatasync return at once.
#include "Measures.h"
#include "PeerDownloads.h"
#include "StaticContent.h"

#include "common/Crc32c.h"
#include "common/DocumentSignature.h"
#include "common/Sha256.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductActionTexts.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/ReferenceServer.h"
#include "support/Sandbox.h"
#include "SolviVersion.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace
{
using Solvi::bench::Clock;
using Solvi::bench::median;
using Solvi::bench::secondsSince;
using Solvi::test::pumpMessagesUntil;
using Solvi::bench::ChildRun;
using Solvi::bench::PeerJob;
using Solvi::bench::PeerSetting;
using Solvi::bench::runChild;
using Solvi::bench::StaticProduct;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "product_bench: %s\n", what.c_str());
    std::exit (1);
}

//==============================================================================
// The client side: one install in a fresh home.

/** Records the action messages of a manager. */
struct Messages
{
    void record (ProductEvents& events)
    {
        texts = std::make_unique<ProductActionTexts> (events, [this] (const juce::String& message) { received.add (message); });
    }
    juce::StringArray received;
    std::unique_ptr<ProductActionTexts> texts;
};

/** A signed-in manager in the current (sandboxed) HOME, its families' library folders in it. */
struct Session
{
    Session (const juce::String& email, const juce::String& password)
    {
        for (const auto* family : { "Zorvan", "Tramor" })
        {
            Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
            familySettings.set ("/library_folder", Solvi::Paths::home().getChildFile (juce::String (family) + " library").getFullPathName());
            familySettings.set ("/deep_verified", true);
            familySettings.save();
        }

        login = std::make_unique<Solvi::ServerLogin> (Solvi::Paths::appDataFolder(), "depot", Solvi::contentServerUrl());
        bool signedIn = false;
        login->loginWithCredentials (email, password, {}, [&signedIn] (auto&) { signedIn = true; });
        pumpMessagesUntil ([&signedIn] { return signedIn; }, 30000);

        manager = std::make_unique<ProductManager> (*login, settings);
        manager->setShowNotifications (false);
        messages.record (manager->getEvents());
        manager->refreshProducts();
        pumpMessagesUntil ([this] { return messages.received.contains ("data_loaded"); }, 30000);
        Solvi::test::pumpMessagesFor (200);
    }

    ~Session()
    {
        messages.texts.reset();
        manager.reset();
    }

    /** Installs a product; the seconds from queueing to the download's end, or nothing
        when it did not end installed with every file right. */
    std::optional<double> install (int id)
    {
        const auto finished = "flash:finished:" + juce::String (id);
        manager->getProduct (id).installState = ProductManager::notInstalled;
        const auto start = Clock::now();
        manager->download (id, false);
        // The application's message loop wakes the moment a message is posted; so does this
        // one, so the install is not charged for naps between looks at the queue.
        Solvi::test::runMessageLoopUntil ([this, id, &finished]
                                          {
                                              return messages.received.contains (finished)
                                                     || messages.received.contains ("flash:cancel:" + juce::String (id));
                                          },
                                          1800000);
        const auto seconds = secondsSince (start);

        // A plug-in's state comes from the verification after its installer.
        auto& product = manager->getProduct (id);
        pumpMessagesUntil ([&product] { return product.installState == ProductManager::installed && product.jobState == ProductManager::idle; },
                           60000);

        const auto result = manager->checkFiles (product, true, true, [] { return false; });
        if (! messages.received.contains (finished) || product.installState != ProductManager::installed
            || result.correctFiles != (int) product.files.size())
        {
            std::fprintf (stderr, "the install did not end right: state %d, %d of %d files correct\n", (int) product.installState.get(),
                          result.correctFiles, (int) product.files.size());
            return std::nullopt;
        }
        return seconds;
    }

    Solvi::JsonFile settings;
    std::unique_ptr<Solvi::ServerLogin> login;
    std::unique_ptr<ProductManager> manager;
    Messages messages;
};

/** --client EMAIL PASSWORD PRODUCT: prints "seconds S" and "peak_kib K"; exits 1 when the
    install failed. */
int runClient (int argc, char** argv)
{
    if (argc < 5)
        return 2;

    Solvi::test::Sandbox sandbox;
    Session session (argv[2], argv[3]);
    const auto id = std::atoi (argv[4]);
    const auto seconds = session.install (id);
    if (! seconds)
        return 1;
    std::printf ("seconds %.6f\npeak_kib %ld\n", *seconds, Solvi::bench::peakResidentKiB());

    return 0;
}

//==============================================================================
// The parent side: the server, the peers, and the client processes.

struct Comparison
{
    std::vector<double> ours, unflushed;
    std::vector<PeerSetting> peers;
    std::vector<std::vector<double>> peerSeconds; // rounds of each of `peers`
    long peakKiB = 0;
    std::vector<std::pair<std::string, std::string>> leftOut; // peers not run, and why
    std::string tunedAt; // where the peers' settings were found, when not on these files

    /** The median seconds of the peer that was fastest. */
    size_t bestPeer() const
    {
        size_t best = 0;
        for (size_t i = 1; i < peers.size(); ++i)
            if (median (peerSeconds[i]) < median (peerSeconds[best]))
                best = i;
        return best;
    }
};

/** Each peer at its best setting for these files (or at `givenPeers`), then rounds of an
    install, the same install without the flush and each peer, taken in turns (who goes
    first rotates), after one warm-up of each. */
Comparison compare (const Solvi::test::ReferenceServer& server, const char* self, int productId, const PeerJob& job, int rounds,
                    const std::vector<PeerSetting>& givenPeers = {})
{
    // One folder per run: two benchmarks at once on one machine would otherwise count each
    // other's files.
    const auto peerFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("product-bench-peer-" + juce::String (getpid()));
    const auto install = [&] (bool flushed = true)
    {
        std::vector<std::string> args { self, "--client", server.email(), server.password(), std::to_string (productId) };
        // The server's key pinned, as a shipped client pins the publisher's: the file lists
        // are then signed, and every file is checked by SHA-256 as well as CRC-32C.
        std::vector<std::string> environment { "SOLVI_DEPOT_SIGNING_KEYS=" + server.signingKeyFile() };
        if (! flushed)
            environment.push_back ("LD_PRELOAD=" NO_DISK_FLUSH_LIBRARY);
        auto run = runChild (args, environment);
        if (! run.ok || run.value ("seconds") <= 0)
            fail ("an install failed (" + run.ending + "): " + run.output);
        return run;
    };

    Comparison result;
    result.peers = givenPeers.empty() ? bestPeerSettings (job, peerFolder) : givenPeers;
    result.peerSeconds.resize (result.peers.size());
    install();

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::function<void()>> sides;
        sides.push_back ([&]
                         {
                             const auto run = install();
                             result.ours.push_back (run.value ("seconds"));
                             result.peakKiB = std::max (result.peakKiB, (long) run.value ("peak_kib"));
                         });
        sides.push_back ([&] { result.unflushed.push_back (install (false).value ("seconds")); });
        for (size_t i = 0; i < result.peers.size(); ++i)
            sides.push_back ([&, i] { result.peerSeconds[i].push_back (result.peers[i].run (job, peerFolder)); });

        std::rotate (sides.begin(), sides.begin() + (round % (int) sides.size()), sides.end());
        for (const auto& side : sides)
            side();
    }
    return result;
}

/** The CPU seconds SHA-256 and CRC-32C each take over the files (read warm, the reading
    not counted): what the strong hash adds to an install's work. */
void printHashCost (const std::vector<juce::File>& files)
{
    const auto cpuNow = []
    {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec / 1e9;
    };
    double shaSeconds = 0, crcSeconds = 0;
    std::int64_t bytes = 0;
    std::vector<char> block (1 << 20);
    for (const auto& file : files)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail ("cannot read " + file.getFullPathName().toStdString());
        Solvi::Sha256 sha;
        Solvi::Crc32c crc;
        for (ssize_t got; (got = ::read (fd, block.data(), block.size())) > 0;)
        {
            auto start = cpuNow();
            sha.update (block.data(), (size_t) got);
            shaSeconds += cpuNow() - start;
            start = cpuNow();
            crc.update (block.data(), (size_t) got);
            crcSeconds += cpuNow() - start;
            bytes += got;
        }
        ::close (fd);
    }
    const auto mb = (double) bytes / 1e6;
    std::printf ("hashing %.1f MB: SHA-256 %.3f CPU s (%.0f MB/s), CRC-32C %.3f CPU s (%.0f MB/s)\n", mb, shaSeconds, mb / shaSeconds,
                 crcSeconds, mb / crcSeconds);
}

/** Each peer's best setting and figure beside ours, and our ratio against the best of them. */
void printPeers (const Comparison& result, double amount, const char* unit)
{
    const auto ours = median (result.ours);
    for (size_t i = 0; i < result.peers.size(); ++i)
    {
        const auto& peer = result.peers[i];
        const auto theirs = median (result.peerSeconds[i]);
        std::printf ("vs %s to disk at its best%s, %s (of %s): %.1f%s, ratio %.2f\n", peer.tool.c_str(), result.tunedAt.c_str(), peer.setting.c_str(),
                     peer.tool == "curl" ? "--parallel-max 8/16/32/64" : "-j 8/16 -x 1/4", amount / theirs, unit, theirs / ours);
    }
    for (const auto& [peer, note] : result.leftOut)
        std::printf ("vs %s: %s\n", peer.c_str(), note.c_str());
    const auto best = result.bestPeer();
    std::printf ("ratio against the best peer (%s): %.2f\n", result.peers[best].label().c_str(), median (result.peerSeconds[best]) / ours);
}

/** The same install without the flush, and the share of its time the flush adds. */
void printUnflushed (const Comparison& result, double amount, const char* unit)
{
    const auto ours = median (result.ours), unflushed = median (result.unflushed);
    std::printf ("without the flush to disk: %.1f%s (the flush adds %.0f%% to the install's time)\n", amount / unflushed, unit,
                 100.0 * (ours - unflushed) / unflushed);
}

nlohmann::json fetchJson (const Solvi::test::ReferenceServer& server, const std::string& path, const std::string& cookie)
{
    const auto reply = Solvi::test::httpsRequest (server.contentUrl() + path, server.caFile(), "GET", {}, { "Cookie: " + cookie });
    return nlohmann::json::parse (reply.body, nullptr, false);
}

/** The session cookie of the server's account. */
std::string signIn (const Solvi::test::ReferenceServer& server)
{
    const auto reply = Solvi::test::httpsRequest (server.contentUrl() + "/login/depot/", server.caFile(), "POST",
                                                  "&username=" + juce::URL::addEscapeChars (server.email(), true).toStdString()
                                                      + "&password=" + juce::URL::addEscapeChars (server.password(), true).toStdString(),
                                                  { "Content-Type: application/x-www-form-urlencoded" });
    const auto cookie = reply.headers.find ("set-cookie");
    if (cookie == reply.headers.end())
        fail ("could not sign in");
    return juce::String (cookie->second).upToFirstOccurrenceOf (";", false, false).toStdString();
}

std::string fileListPath (int id)
{
    return "/products/urls/" + std::string (SOLVI_APP_VERSION) + "/linux/" + std::to_string (id) + "/";
}

void largestProduct (const char* self)
{
    Solvi::test::ReferenceServer::Options options;
    options.testMode = false;
    options.catalog = "demo";
    Solvi::test::ReferenceServer server (options);
    if (! server.ok())
        fail ("the reference server did not start");
    server.setEnvironment();

    const auto cookie = signIn (server);
    const auto owned = fetchJson (server, "/products/owned/", cookie);
    auto largest = nlohmann::json::object();
    int largestId = 0;
    if (owned.is_object() && owned.contains ("data"))
        for (const auto& family : owned["data"])
            for (const auto& category : family)
                for (const auto& entry : category)
                {
                    const auto id = juce::String (entry.value ("PRODUCT_ID", nlohmann::json()).dump()).unquoted().getIntValue();
                    const auto list = fetchJson (server, fileListPath (id), cookie);
                    if (list.is_object() && list.value ("total_length", (juce::int64) 0) > largest.value ("total_length", (juce::int64) 0))
                        largest = list, largestId = id;
                }
    if (largestId == 0)
        fail ("the demo catalog lists no product");

    // The demo's content files are static already: nginx serves them outside test mode.
    PeerJob job { {}, {}, largest["total_length"].get<juce::int64>(), server.caFile() };
    for (const auto& file : largest["files"])
    {
        const auto url = largest["urls"].value (std::to_string (file["CRC32C"].get<juce::uint32>()), std::string());
        job.urls.push_back (url.rfind ("/", 0) == 0 ? server.contentUrl() + url : url);
        job.paths.push_back (std::to_string (job.paths.size()));
    }

    const auto result = compare (server, self, largestId, job, 5);
    const auto mb = (double) job.totalBytes / 1e6;
    std::printf ("product install size: %.1f MB in %zu files, %zu rounds\n", mb, job.urls.size(), result.ours.size());
    std::printf ("product install: %.1f MB/s\n", mb / median (result.ours));
    printPeers (result, mb, " MB/s");

    // "$zorvan$/Zorvan/x.bank" lies in products/<id>/zorvan/Zorvan/x.bank.
    std::vector<juce::File> files;
    for (const auto& file : largest["files"])
    {
        const auto name = juce::String (file["NAME"].get<std::string>());
        files.push_back (server.contentRoot().getChildFile ("products").getChildFile (juce::String (largestId))
                             .getChildFile (name.substring (1).replaceFirstOccurrenceOf ("$", {})));
    }
    printHashCost (files);
    printUnflushed (result, mb, " MB/s");
}

/** A test-mode server that also serves a static product, whose file list stands in for
    product 1001's through a rule; the peers fetch the same files from it. */
struct StaticProductServer
{
    explicit StaticProductServer (const StaticProduct& staticProduct) : product (staticProduct), server (options())
    {
        if (! server.ok())
            fail ("the reference server did not start");
        server.setEnvironment();

        // Served in place of the route's own reply, to every request; sent as JSON, since
        // the server takes form bodies of a few KB only.
        // Signed as the server signs its own, so that the pinned client takes it.
        const auto list = product.fileList (server.contentUrl()).dump();
        const auto key = Solvi::Signing::SigningKey::load (server.signingPrivateKeyFile());
        if (! key)
            fail ("the server's signing key cannot be read");
        const auto version = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
        const auto signature = Solvi::Signing::formatHeader (key->sign (list, "address-list/1001", version, version / 1000 + 24 * 3600));
        const auto rule = nlohmann::json ({ { "path", fileListPath (1001) }, { "reply", list }, { "headers", { { Solvi::Signing::headerName, signature } } } });
        const auto reply = Solvi::test::httpsRequest (server.contentUrl() + "/__test__/faults", server.caFile(), "POST", rule.dump(),
                                                      { "Content-Type: application/json" });
        if (reply.curlCode != 0 || reply.status != 200)
            fail ("the file list rule was refused: " + std::to_string (reply.curlCode) + " " + std::to_string (reply.status) + " " + reply.body);
    }

    static Solvi::test::ReferenceServer::Options options()
    {
        Solvi::test::ReferenceServer::Options serverOptions;
        serverOptions.staticFolder = Solvi::bench::staticContentFolder().getFullPathName().toStdString();
        return serverOptions;
    }

    PeerJob peerJob() const
    {
        PeerJob job { product.urls (server.contentUrl()), {}, product.totalBytes, server.caFile() };
        for (const auto& file : product.files)
            job.paths.push_back (file.path);
        return job;
    }

    const StaticProduct& product;
    Solvi::test::ReferenceServer server;
};

StaticProduct preparedOrFail (const std::string& name, const std::vector<std::int64_t>& sizes, int filesPerFolder)
{
    auto product = Solvi::bench::prepareStaticProduct (name, sizes, filesPerFolder);
    if (product.files.size() != sizes.size())
        fail ("could not lay out the static content of " + name + " in " + Solvi::bench::staticContentFolder().getFullPathName().toStdString());
    return product;
}

void bigProduct (const char* self)
{
    const auto product = preparedOrFail ("big-2GB", std::vector<std::int64_t> (4, 500000000), 0);
    const StaticProductServer served (product);
    const auto result = compare (served.server, self, 1001, served.peerJob(), 3);
    const auto mb = (double) product.totalBytes / 1e6;
    std::printf ("2 GB product in 500 MB files, %zu rounds: %.1f MB/s\n", result.ours.size(), mb / median (result.ours));
    printPeers (result, mb, " MB/s");
    printUnflushed (result, mb, " MB/s");
    std::printf ("peak memory of the client installing 2 GB in 500 MB files: %ld KiB\n", result.peakKiB);
    printHashCost (product.localFiles());
}

void manySmallFiles (const char* self)
{
    constexpr int count = 2000;
    std::vector<std::int64_t> sizes;
    juce::Random random (2000);
    for (int i = 0; i < count; ++i)
        sizes.push_back (4096 + random.nextInt (60 * 1024 + 1));

    const auto product = preparedOrFail ("small-2000", sizes, 0);
    const StaticProductServer served (product);
    const auto result = compare (served.server, self, 1001, served.peerJob(), 5);
    std::printf ("product of %d files of 4-64 KB (%.1f MB), %zu rounds: %.0f files/s\n", count, (double) product.totalBytes / 1e6,
                 result.ours.size(), count / median (result.ours));
    printPeers (result, count, " files/s");
    printUnflushed (result, count, " files/s");
    printHashCost (product.localFiles());
}

/** Products shaped like a sample library (1 KB-1 MB, nested folders) of 2,000, 20,000 and
    100,000 files, and how the install's speed and memory grow with the file count. */
void libraryScale (const char* self)
{
    struct Row
    {
        int files;
        double megabytes, filesPerSecond, peerFilesPerSecond, peakMiB;
        std::string peer;
    };
    std::vector<Row> rows;

    // The largest takes each peer at the setting that was its best for the one below it;
    // a peer that was not within half of the best there (aria2c: some 450 files/s, its
    // own pace per file whatever the setting) would take half an hour of rounds here, and
    // is named with its last figure instead.
    std::vector<PeerSetting> carriedPeers;
    std::vector<std::pair<std::string, std::string>> carriedOut;
    for (const auto count : { 2000, 20000, 100000 })
    {
        const auto product = preparedOrFail ("library-" + std::to_string (count), Solvi::bench::librarySizes (count), 100);
        const StaticProductServer served (product);
        auto result = compare (served.server, self, 1001, served.peerJob(), 3, count == 100000 ? carriedPeers : std::vector<PeerSetting>());
        if (count == 100000)
            result.leftOut = carriedOut, result.tunedAt = " for 20000 files";
        else
        {
            carriedPeers.clear();
            carriedOut.clear();
            const auto bestSeconds = median (result.peerSeconds[result.bestPeer()]);
            for (size_t i = 0; i < result.peers.size(); ++i)
            {
                const auto seconds = median (result.peerSeconds[i]);
                if (seconds <= 2.0 * bestSeconds)
                    carriedPeers.push_back (result.peers[i]);
                else
                {
                    char note[200];
                    std::snprintf (note, sizeof (note), "not run; at %d files it made %.0f files/s at its best, %s", count, count / seconds,
                                   result.peers[i].setting.c_str());
                    carriedOut.emplace_back (result.peers[i].tool, note);
                }
            }
        }
        const auto mb = (double) product.totalBytes / 1e6;
        std::printf ("library of %d files of 1 KB-1 MB in nested folders (%.1f MB), %zu rounds: %.0f files/s\n", count, mb,
                     result.ours.size(), count / median (result.ours));
        printPeers (result, count, " files/s");
        printUnflushed (result, count, " files/s");
        std::printf ("peak memory of the client installing %d files: %.1f MiB\n", count, result.peakKiB / 1024.0);
        std::fflush (stdout);

        const auto best = result.bestPeer();
        rows.push_back ({ count, mb, count / median (result.ours), count / median (result.peerSeconds[best]), result.peakKiB / 1024.0,
                          result.peers[best].label() });
    }

    // Growth against the first row: a figure that grows no faster than the file count keeps
    // its per-file cost (time per file, memory per file) at or below the first row's.
    std::printf ("library growth | files | MB | install files/s | best peer files/s | ratio | peak MiB | memory growth / file growth\n");
    for (const auto& row : rows)
        std::printf ("library growth | %d | %.0f | %.0f | %.0f (%s) | %.2f | %.1f | %.2f\n", row.files, row.megabytes, row.filesPerSecond,
                     row.peerFilesPerSecond, row.peer.c_str(), row.filesPerSecond / row.peerFilesPerSecond, row.peakMiB,
                     (row.peakMiB / rows.front().peakMiB) / ((double) row.files / rows.front().files));
}
} // namespace

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (argc > 1 && std::string (argv[1]) == "--client")
        return runClient (argc, argv);

    // A phase named on the command line (largest, big, small, library) runs alone.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const std::string only = argc > 1 ? argv[1] : "";
    const std::pair<const char*, void (*) (const char*)> phases[] = { { "largest", largestProduct }, { "big", bigProduct },
                                                                      { "small", manySmallFiles }, { "library", libraryScale } };
    for (const auto& [name, phase] : phases)
    {
        if (! only.empty() && only != name)
            continue;
        phase (self.toRawUTF8());
        std::fflush (stdout);
    }
    return 0;
}
