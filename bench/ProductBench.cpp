// SPDX-License-Identifier: GPL-3.0-or-later
// The product engine end to end against the reference server, each figure beside curl
// writing the same files to disk in the same run: the demo catalog's largest product, a
// product of 2 GB in files of 500 MB, and one of 2,000 small files. Rounds alternate
// between the two sides and the median is reported; a round that failed, on either side,
// ends the benchmark with an error instead of a figure.
//
// Every install runs in a client process of its own (this program started again with
// --client), so that its peak memory is its own: the server's processes belong to the
// parent. The deep file check of the largest product is timed there too, beside plain
// reads of the same files.
//
// An install ends only once its files are flushed to the disk, which curl never waits
// for. Each figure is therefore shown beside the same install without the flush: those
// clients run with LD_PRELOAD naming the no_disk_flush library built beside this program
// (bench/NoDiskFlush.cpp), whose syncfs, fsync and fdatasync return at once.
#include "common/Crc32c.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/MultiplexedCurl.h"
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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
using Solvi::test::pumpMessagesUntil;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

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

/** Reads the files to nothing in 1 MiB blocks; seconds taken. */
double readFiles (const juce::Array<juce::File>& files)
{
    std::vector<char> block (1 << 20);
    const auto start = Clock::now();
    for (const auto& file : files)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read (fd, block.data(), block.size()) > 0) {}
        if (fd >= 0)
            ::close (fd);
    }
    return secondsSince (start);
}

/** --client EMAIL PASSWORD PRODUCT [--deep-check]: prints "seconds S" and, with
    --deep-check, "check S" and "read S"; exits 1 when the install failed. */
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
    std::printf ("seconds %.6f\n", *seconds);

    if (argc > 5 && std::string (argv[5]) == "--deep-check")
    {
        auto& product = session.manager->getProduct (id);
        juce::Array<juce::File> files;
        for (const auto& file : product.files)
            files.add (session.manager->resolveServerPath (file.path));

        readFiles (files);
        const auto readSeconds = readFiles (files);
        const auto checkStart = Clock::now();
        session.manager->checkFiles (product, true, true, [] { return false; });
        std::printf ("check %.6f\nread %.6f\n", secondsSince (checkStart), readSeconds);
    }
    return 0;
}

//==============================================================================
// The parent side: the server, curl, and the client processes.

/** A finished child: its standard output, whether it exited with 0, its own peak memory. */
struct ChildRun
{
    std::string output;
    bool ok = false;
    std::string ending;
    long peakKiB = 0;

    double value (const std::string& name) const
    {
        const auto at = output.find (name + " ");
        return at == std::string::npos ? -1.0 : std::atof (output.c_str() + at + name.size() + 1);
    }
};

ChildRun runChild (std::vector<std::string> args, const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<char*> envp;
    for (auto** entry = environ; *entry != nullptr; ++entry)
        envp.push_back (*entry);
    for (const auto& entry : extraEnvironment)
        envp.push_back (const_cast<char*> (entry.c_str()));
    envp.push_back (nullptr);

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        fail ("no pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);

    ChildRun run;
    char buffer[4096];
    for (ssize_t n; spawned && (n = ::read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, (size_t) n);
    ::close (pipeFds[0]);

    if (! spawned)
        return run;

    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    run.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    run.ending = WIFEXITED (status) ? "exit status " + std::to_string (WEXITSTATUS (status))
                                    : "signal " + std::to_string (WTERMSIG (status));
    run.peakKiB = usage.ru_maxrss;
    return run;
}

/** The bytes of every file in a folder. */
juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += entry.getFileSize();
    return total;
}

/** curl writing the files to disk, 8 transfers at a time over HTTP/2; the seconds taken.
    Fails the benchmark unless curl exits with 0 and wrote exactly `expectedBytes`. */
double runCurl (const juce::StringArray& urls, const std::string& caFile, const juce::File& folder, juce::int64 expectedBytes)
{
    folder.deleteRecursively();
    folder.createDirectory();
    const auto config = folder.getSiblingFile (".product-bench-curlrc");
    juce::String text;
    for (int i = 0; i < urls.size(); ++i)
        text << "url = \"" << urls[i] << "\"\noutput = \"" << folder.getChildFile (juce::String (i)).getFullPathName() << "\"\n";
    config.replaceWithText (text, false, false, "\n");

    const auto start = Clock::now();
    const auto run = runChild ({ "curl", "--silent", "--no-progress-meter", "--show-error", "--fail", "--http2", "--parallel", "--parallel-max", "8", "--cacert",
                                 caFile, "--config", config.getFullPathName().toStdString() });
    const auto seconds = secondsSince (start);
    config.deleteFile();

    const auto written = bytesIn (folder);
    folder.deleteRecursively();
    if (! run.ok || written != expectedBytes)
        fail ("curl failed or wrote " + std::to_string (written) + " of " + std::to_string (expectedBytes) + " bytes");
    return seconds;
}

struct Comparison
{
    std::vector<double> ours, unflushed, curl;
    long peakKiB = 0;
    ChildRun last;
};

/** Rounds of an install, the same install without the flush, and curl fetching the same
    files, taken in turns (who goes first rotates), after one warm-up of each. */
Comparison compare (const Solvi::test::ReferenceServer& server, const char* self, int productId, const juce::StringArray& urls,
                    juce::int64 totalBytes, int rounds, bool deepCheck = false)
{
    const auto curlFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("product-bench-curl");
    const auto install = [&] (bool last, bool flushed = true)
    {
        std::vector<std::string> args { self, "--client", server.email(), server.password(), std::to_string (productId) };
        if (last && deepCheck)
            args.push_back ("--deep-check");
        auto run = flushed ? runChild (args) : runChild (args, { "LD_PRELOAD=" NO_DISK_FLUSH_LIBRARY });
        if (! run.ok || run.value ("seconds") <= 0)
            fail ("an install failed (" + run.ending + "): " + run.output);
        return run;
    };

    runCurl (urls, server.caFile(), curlFolder, totalBytes);
    install (false);

    Comparison result;
    for (int round = 0; round < rounds; ++round)
    {
        const auto ours = [&]
        {
            result.last = install (round == rounds - 1);
            result.ours.push_back (result.last.value ("seconds"));
            result.peakKiB = std::max (result.peakKiB, result.last.peakKiB);
        };
        const auto unflushed = [&] { result.unflushed.push_back (install (false, false).value ("seconds")); };
        const auto theirs = [&] { result.curl.push_back (runCurl (urls, server.caFile(), curlFolder, totalBytes)); };

        if (round % 3 == 0)
            ours(), unflushed(), theirs();
        else if (round % 3 == 1)
            unflushed(), theirs(), ours();
        else
            theirs(), ours(), unflushed();
    }
    return result;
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

    juce::StringArray urls;
    for (const auto& file : largest["files"])
        urls.add (largest["urls"].value (std::to_string (file["CRC32C"].get<juce::uint32>()), std::string()));
    const auto total = largest["total_length"].get<juce::int64>();

    const auto result = compare (server, self, largestId, urls, total, 5, true);
    const auto mb = (double) total / 1e6;
    const auto ours = median (result.ours), curl = median (result.curl);
    std::printf ("product install size: %.1f MB in %d files, %zu rounds\n", mb, urls.size(), result.ours.size());
    std::printf ("product install: %.1f MB/s\n", mb / ours);
    std::printf ("vs curl to disk --parallel-max 8: %.1f MB/s, ratio %.2f\n", mb / curl, curl / ours);
    printUnflushed (result, mb, " MB/s");
    std::printf ("deep file check: %.1f MB/s\n", mb / result.last.value ("check"));
    std::printf ("vs warm read in 1 MiB blocks: %.1f MB/s, ratio %.2f\n", mb / result.last.value ("read"),
                 result.last.value ("read") / result.last.value ("check"));
}

/** A product of generated files of the given sizes, served by the test server and
    installed as product 1001; its file list stands in for the server's through a rule. */
struct GeneratedProduct
{
    GeneratedProduct (Solvi::test::ReferenceServer& server, const std::vector<juce::int64>& sizes)
    {
        struct Checksum final : Solvi::MultiplexedCurl::BodySink
        {
            bool write (const void* bytes, size_t size) override { crc.update (bytes, size); return true; }
            void reset() override { crc.reset(); }
            Solvi::Crc32c crc;
        };

        nlohmann::json list = { { "files", nlohmann::json::array() }, { "urls", nlohmann::json::object() } };
        Solvi::MultiplexedCurl transfers (8);
        std::vector<std::shared_ptr<Checksum>> sums;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            urls.add (server.contentUrl() + "/__test__/blob/" + std::to_string (sizes[i]) + "?seed=" + std::to_string (i + 1));
            sums.push_back (std::make_shared<Checksum>());
            transfers.add (urls[(int) i], [] (auto&) {}, {}, sums.back());
            total += sizes[i];
        }
        transfers.run();

        // Equal checksums would share a download address: the seeds make every file differ.
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const auto crc = sums[i]->crc.value();
            list["files"].push_back ({ { "NAME", "$zorvan$/Generated/file" + std::to_string (i + 1) + ".bin" }, { "SIZE", sizes[i] }, { "CRC32C", crc } });
            list["urls"][std::to_string (crc)] = urls[(int) i].toStdString();
        }
        list["total_length"] = total;

        if (list["urls"].size() != sizes.size())
            fail ("two generated files have the same checksum");
        // Served in place of the route's own reply, to every request; sent as JSON, since
        // the server takes form bodies of a few KB only.
        const auto reply = Solvi::test::httpsRequest (server.contentUrl() + "/__test__/faults", server.caFile(), "POST",
                                                      nlohmann::json ({ { "path", fileListPath (1001) }, { "reply", list.dump() } }).dump(),
                                                      { "Content-Type: application/json" });
        if (reply.curlCode != 0 || reply.status != 200)
            fail ("the file list rule was refused: " + std::to_string (reply.curlCode) + " " + std::to_string (reply.status) + " " + reply.body);
    }

    juce::StringArray urls;
    juce::int64 total = 0;
};

void bigProduct (const char* self)
{
    Solvi::test::ReferenceServer server;
    if (! server.ok())
        fail ("the reference server did not start");
    server.setEnvironment();

    const GeneratedProduct product (server, std::vector<juce::int64> (4, 500000000));
    const auto result = compare (server, self, 1001, product.urls, product.total, 3);
    const auto mb = (double) product.total / 1e6;
    const auto ours = median (result.ours), curl = median (result.curl);
    std::printf ("2 GB product in 500 MB files, %zu rounds: %.1f MB/s\n", result.ours.size(), mb / ours);
    std::printf ("vs curl to disk --parallel-max 8: %.1f MB/s, ratio %.2f\n", mb / curl, curl / ours);
    printUnflushed (result, mb, " MB/s");
    std::printf ("peak memory of the client installing 2 GB in 500 MB files: %ld KiB\n", result.peakKiB);
}

void manySmallFiles (const char* self)
{
    Solvi::test::ReferenceServer server;
    if (! server.ok())
        fail ("the reference server did not start");
    server.setEnvironment();

    constexpr int count = 2000;
    std::vector<juce::int64> sizes;
    juce::Random random (2000);
    for (int i = 0; i < count; ++i)
        sizes.push_back (4096 + random.nextInt (60 * 1024 + 1));

    const GeneratedProduct product (server, sizes);
    const auto result = compare (server, self, 1001, product.urls, product.total, 5);
    const auto ours = median (result.ours), curl = median (result.curl);
    std::printf ("product of %d files of 4-64 KB (%.1f MB), %zu rounds: %.0f files/s\n", count, (double) product.total / 1e6,
                 result.ours.size(), count / ours);
    std::printf ("vs curl to disk --parallel-max 8: %.0f files/s, ratio %.2f\n", count / curl, curl / ours);
    printUnflushed (result, count, " files/s");
}
} // namespace

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (argc > 1 && std::string (argv[1]) == "--client")
        return runClient (argc, argv);

    // A phase named on the command line (largest, big, small) runs alone.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const std::string only = argc > 1 ? argv[1] : "";
    const std::pair<const char*, void (*) (const char*)> phases[] = { { "largest", largestProduct }, { "big", bigProduct },
                                                                      { "small", manySmallFiles } };
    for (const auto& [name, phase] : phases)
    {
        if (! only.empty() && only != name)
            continue;
        phase (self.toRawUTF8());
        std::fflush (stdout);
    }
    return 0;
}
