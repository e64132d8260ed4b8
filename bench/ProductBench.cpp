// SPDX-License-Identifier: GPL-3.0-or-later
// The product engine end to end against the reference server: installing the demo
// catalog's largest product beside curl fetching the same files to disk; the deep file
// check over it beside reading the same files; and the peak memory of installing a
// product of 2 GB in files of 500 MB (in a child process, so that its peak is its own).
#include "common/Crc32c.h"
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/ReferenceServer.h"
#include "support/Sandbox.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;
using Solvi::test::pumpMessagesUntil;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** Records the action messages of a manager. */
struct Messages final : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { received.add (message); }
    juce::StringArray received;
};

/** A signed-in manager in the current (sandboxed) HOME, its families' library folders in it. */
struct Session
{
    explicit Session (const Solvi::test::ReferenceServer& server)
    {
        for (const auto* family : { "Zorvan", "Tramor" })
        {
            Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
            familySettings.set ("/library_folder", Solvi::Paths::home().getChildFile (juce::String (family) + " library").getFullPathName());
            familySettings.set ("/deep_verified", true);
            familySettings.save();
        }

        login = std::make_unique<Solvi::ServerLogin> (Solvi::Paths::appDataFolder(), "depot", server.contentUrl());
        bool signedIn = false;
        login->loginWithCredentials (server.email(), server.password(), {}, [&signedIn] (auto&) { signedIn = true; });
        pumpMessagesUntil ([&signedIn] { return signedIn; }, 30000);

        manager = std::make_unique<ProductManager> (*login, settings);
        manager->setShowNotifications (false);
        manager->addActionListener (&messages);
        manager->refreshProducts();
        pumpMessagesUntil ([this] { return messages.received.contains ("data_loaded"); }, 30000);
        Solvi::test::pumpMessagesFor (200);
    }

    ~Session()
    {
        manager->removeActionListener (&messages);
        manager.reset();
    }

    /** Installs a product and returns the seconds from queueing to the download's end. */
    double install (int id)
    {
        manager->getProduct (id).installState = ProductManager::notInstalled;
        const auto start = Clock::now();
        manager->download (id, false);
        pumpMessagesUntil ([this, id]
                           {
                               return messages.received.contains ("flash:finished:" + juce::String (id))
                                      || messages.received.contains ("flash:cancel:" + juce::String (id));
                           },
                           1800000);
        return secondsSince (start);
    }

    nlohmann::json fileList (int id) const
    {
        const juce::URL url (Solvi::contentServerUrl() + "/products/urls/" + ProductManager::appVersion + "/" + Solvi::platformWord
                             + "/" + juce::String (id) + "/");
        auto stream = Solvi::createInputStream (url, false, nullptr, nullptr, login->getCookieHeader(), 20000);
        return nlohmann::json::parse (stream != nullptr ? stream->readEntireStreamAsString().toStdString() : std::string(), nullptr, false);
    }

    Solvi::JsonFile settings;
    std::unique_ptr<Solvi::ServerLogin> login;
    std::unique_ptr<ProductManager> manager;
    Messages messages;
};

/** curl writing the files to disk, 8 transfers at a time over HTTP/2; seconds taken. */
double runCurl (const juce::StringArray& urls, const std::string& caFile, const juce::File& folder)
{
    folder.deleteRecursively();
    folder.createDirectory();
    const auto config = folder.getSiblingFile (".product-bench-curlrc");
    juce::String text;
    for (int i = 0; i < urls.size(); ++i)
        text << "url = \"" << urls[i] << "\"\noutput = \"" << folder.getChildFile (juce::String (i)).getFullPathName() << "\"\n";
    config.replaceWithText (text, false, false, "\n");

    std::vector<std::string> args { "curl", "--silent", "--no-progress-meter", "--http2", "--parallel", "--parallel-max", "8", "--cacert", caFile,
                                    "--config", config.getFullPathName().toStdString() };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp (&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    int status = 0;
    waitpid (pid, &status, 0);
    const auto seconds = secondsSince (start);
    config.deleteFile();
    return seconds;
}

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

int largestProductPhase()
{
    Solvi::test::ReferenceServer::Options options;
    options.testMode = false;
    options.catalog = "demo";
    Solvi::test::ReferenceServer server (options);
    if (! server.ok())
        return 1;
    server.setEnvironment();

    Solvi::test::Sandbox sandbox;
    Session session (server);

    int largest = 0;
    juce::int64 largestSize = 0;
    nlohmann::json largestList;
    for (const auto id : session.manager->getProductIds())
    {
        const auto list = session.fileList (id);
        if (list.is_object() && list.value ("total_length", (juce::int64) 0) > largestSize)
        {
            largest = id;
            largestSize = list["total_length"].get<juce::int64>();
            largestList = list;
        }
    }

    juce::StringArray urls;
    for (const auto& file : largestList["files"])
        urls.add (largestList["urls"].value (std::to_string (file["CRC32C"].get<juce::uint32>()), std::string()));

    // The best of three rounds each, taken in turns, after one warm-up of the server's caches.
    const auto curlFolder = sandbox.root().getChildFile ("curl");
    runCurl (urls, server.caFile(), curlFolder);
    double curlSeconds = 1e9, ourSeconds = 1e9;
    auto& product = session.manager->getProduct (largest);

    for (int round = 0; round < 3; ++round)
    {
        curlSeconds = std::min (curlSeconds, runCurl (urls, server.caFile(), curlFolder));
        curlFolder.deleteRecursively();

        if (round > 0)
        {
            pumpMessagesUntil ([&product] { return product.jobState == ProductManager::idle; }, 60000);
            juce::File (session.manager->getLibraryFolder (product.family)).deleteRecursively();
            session.messages.received.clear();
        }
        ourSeconds = std::min (ourSeconds, session.install (largest));
    }

    // A plug-in's state comes from the verification after its installer.
    pumpMessagesUntil ([&product] { return product.installState == ProductManager::installed; }, 60000);

    juce::Array<juce::File> files;
    for (const auto& file : product.files)
        files.add (session.manager->resolveServerPath (file.path));

    readFiles (files);
    const auto readSeconds = readFiles (files);
    const auto checkStart = Clock::now();
    const auto result = session.manager->checkFiles (product, true, true, [] { return false; });
    const auto checkSeconds = secondsSince (checkStart);

    const auto mb = (double) largestSize / 1e6;
    std::printf ("product install size: %.1f MB in %d files\n", mb, (int) product.files.size());
    std::printf ("product install: %.1f MB/s\n", mb / ourSeconds);
    std::printf ("vs curl to disk --parallel-max 8: %.1f MB/s, ratio %.2f\n", mb / curlSeconds, curlSeconds / ourSeconds);
    std::printf ("deep file check: %.1f MB/s\n", mb / checkSeconds);
    std::printf ("vs warm read in 1 MiB blocks: %.1f MB/s, ratio %.2f\n", mb / readSeconds, readSeconds / checkSeconds);

    if (product.installState != ProductManager::installed || result.correctFiles != (int) product.files.size())
    {
        std::fprintf (stderr, "the product did not install correctly: state %d, %d of %d files correct\n", (int) product.installState,
                      result.correctFiles, (int) product.files.size());
        for (const auto& file : product.files)
            std::fprintf (stderr, "  %s %s\n", file.ok ? "ok " : "BAD", file.path.toRawUTF8());
        return 1;
    }
    return 0;
}

/** Installs a product of four 500 MB files served by the test server's blob source. */
int bigProductPhase()
{
    Solvi::test::ReferenceServer server;
    if (! server.ok())
        return 1;
    server.setEnvironment();
    Solvi::test::Sandbox sandbox;
    Session session (server);

    constexpr juce::int64 fileSize = 500000000;
    constexpr int fileCount = 4;

    // The checksums of the blobs, streamed once through a checksum.
    struct Checksum final : Solvi::MultiplexedCurl::BodySink
    {
        bool write (const void* bytes, size_t size) override { crc.update (bytes, size); return true; }
        void reset() override { crc.reset(); }
        Solvi::Crc32c crc;
    };

    nlohmann::json list = { { "files", nlohmann::json::array() }, { "urls", nlohmann::json::object() }, { "total_length", fileSize * fileCount } };
    {
        Solvi::MultiplexedCurl transfers (fileCount);
        std::vector<std::shared_ptr<Checksum>> sums;
        for (int i = 1; i <= fileCount; ++i)
        {
            sums.push_back (std::make_shared<Checksum>());
            transfers.add (juce::URL (server.contentUrl() + "/__test__/blob/" + std::to_string (fileSize) + "?seed=" + std::to_string (i)),
                           [] (auto&) {}, {}, sums.back());
        }
        transfers.run();

        for (int i = 1; i <= fileCount; ++i)
        {
            const auto crc = sums[(size_t) i - 1]->crc.value();
            list["files"].push_back ({ { "NAME", "$zorvan$/Big/part" + std::to_string (i) + ".bin" }, { "SIZE", fileSize }, { "CRC32C", crc } });
            list["urls"][std::to_string (crc)] = server.contentUrl() + "/__test__/blob/" + std::to_string (fileSize) + "?seed=" + std::to_string (i);
        }
    }

    server.addFault ({ { "path", "/products/urls/" + std::string (ProductManager::appVersion) + "/linux/1001/" },
                       { "statuses", { 201 } },
                       { "body", list.dump() } });

    const auto seconds = session.install (1001);
    const auto ok = session.manager->getProduct (1001).installState == ProductManager::installed;
    std::printf ("2 GB product install: %.1f MB/s%s\n", 2000.0 / seconds, ok ? "" : " (FAILED)");
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (argc > 1 && std::string (argv[1]) == "--big-product")
        return bigProductPhase();

    auto result = largestProductPhase();

    // The big product in a child of its own: its peak memory is then its own.
    char* childArgs[] = { argv[0], const_cast<char*> ("--big-product"), nullptr };
    pid_t pid = 0;
    std::fflush (stdout);
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, childArgs, environ) == 0)
    {
        int status = 0;
        rusage usage {};
        wait4 (pid, &status, 0, &usage);
        std::printf ("peak memory installing 2 GB in 500 MB files: %.1f MB\n", (double) usage.ru_maxrss / 1024.0);
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            result = 1;
    }

    return result;
}
