// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ReferenceServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace Solvi::test
{
namespace
{
    // Runs the reference server as a child process and talks to it through libcurl. launch starts
    // it, waits for READY and files its NAME=value lines in values, from which the address and
    // account getters read. The test controls all go through httpsRequest, whose two callbacks
    // collect body and headers while curl runs. stop clears ready but keeps values, and that is
    // how restart still knows the former port.
    std::size_t appendBody (char* data, std::size_t size, std::size_t count, void* target)
    {
        static_cast<std::string*> (target)->append (data, size * count);
        return size * count;
    }

    std::size_t appendHeader (char* data, std::size_t size, std::size_t count, void* target)
    {
        auto& headers = *static_cast<std::map<std::string, std::string>*> (target);
        // curl does not end the data with a zero byte, so the length must be given.
        const std::string line (data, size * count);
        const auto colon = line.find (':');
        // The status line and the blank line after the headers have no colon and are passed over.
        // Splitting at the first colon keeps later ones in the value, and trim removes the line
        // ending.
        if (colon != std::string::npos)
        {
            auto name = juce::String (line.substr (0, colon)).toLowerCase().toStdString();
            auto value = juce::String (line.substr (colon + 1)).trim().toStdString();
            auto& slot = headers[name];
            slot = slot.empty() ? value : slot + ", " + value;
        }
        // curl takes any number other than the full size as an error and aborts the transfer.
        return size * count;
    }

    // The server gets this short list instead of the test's whole environment, so the SOLVI_DEPOT
    // variables a test sets do not reach it. Names that are unset here are left out, not passed on
    // as empty.
    std::map<std::string, std::string> childEnvironment()
    {
        std::map<std::string, std::string> environment = { { "SOLVI_BIN_DIR", SOLVI_BIN_DIR } };
        for (const char* name : { "PATH", "HOME", "TMPDIR", "LANG" })
            if (const char* value = std::getenv (name))
                environment[name] = value;
        return environment;
    }
} // namespace

HttpsReply httpsRequest (const std::string& url, const std::string& caFile, const std::string& method,
                         const std::string& body, const std::vector<std::string>& headers, bool decodeContent)
{
    HttpsReply reply;
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
        return reply;

    // curl keeps only a pointer to this list, so it is freed after the transfer. Without headers
    // it stays null, which leaves curl's defaults.
    curl_slist* headerList = nullptr;
    for (const auto& header : headers)
        headerList = curl_slist_append (headerList, header.c_str());

    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt (curl, CURLOPT_HTTP_VERSION, (long) CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &reply.headers);
    if (decodeContent)
        curl_easy_setopt (curl, CURLOPT_ACCEPT_ENCODING, "");
    if (method == "POST")
    {
        // The size has to be set first, because COPYPOSTFIELDS copies the body at once and would
        // otherwise stop at the first zero byte.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.size());
        curl_easy_setopt (curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    else if (method != "GET")
    {
        // Only the verb changes here; `body` is not sent for these methods.
        curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // An HTTP error such as 404 still gives curlCode 0, so callers check status as well. Without
    // any reply status stays 0.
    reply.curlCode = curl_easy_perform (curl);
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo (curl, CURLINFO_HTTP_VERSION, &reply.httpVersion);
    curl_slist_free_all (headerList);
    curl_easy_cleanup (curl);
    return reply;
}

ReferenceServer::ReferenceServer() : ReferenceServer (Options {}) {}

// options is declared before stateFolder and therefore filled first, so the folder's initialiser
// can read it. The user id in the name keeps the folders of different users apart.
ReferenceServer::ReferenceServer (Options serverOptions)
    : options (std::move (serverOptions)),
      // One state folder per user for the whole test run, so content and CA are made once.
      stateFolder (options.privateState
                       ? juce::File ("/tmp").getNonexistentChildFile ("solvi-depot-test-server-" + juce::String ((int) getuid()) + "-own", "", false)
                       : juce::File ("/tmp").getChildFile ("solvi-depot-test-server-" + juce::String ((int) getuid())))
{
    launch ({});
}

void ReferenceServer::launch (const std::string& port)
{
    // The server also stops when this test process dies without running its destructor.
    std::vector<std::string> arguments = { "/usr/bin/setpriv", "--pdeathsig", "TERM",
                                           std::string (SOLVI_SOURCE_DIR) + "/server/start", "--catalog",
                                           options.catalog, "--state", stateFolder.getFullPathName().toStdString() };
    if (options.testMode)
        arguments.push_back ("--test-mode");
    if (options.http1)
        arguments.push_back ("--http1");
    if (! options.staticFolder.empty())
        arguments.insert (arguments.end(), { "--static", options.staticFolder });
    if (! port.empty())
        arguments.insert (arguments.end(), { "--port", port });
    if (options.unsigned_)
        arguments.push_back ("--unsigned");

    // Free ports are chosen before they are bound, so another process may take one in
    // between: such a start is simply tried again.
    for (int attempt = 0; attempt < 3 && ! ready; ++attempt)
    {
        // Ends what a failed attempt left running before its process object is replaced.
        stop();
        process = std::make_unique<ChildProcess> (arguments, childEnvironment(),
                                                  juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                      .getChildFile ("solvi-reference-server-output-" + juce::String ((int) getuid())));

        // The first start of a run generates the content; later ones take a second or two.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
        // A server that exits early ends the wait at once, and the next attempt follows. The 120 s
        // count for each attempt anew.
        while (process->started() && process->isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const auto output = process->output();
            if (output.contains ("\nREADY"))
            {
                // Each line is split at its first '=', so a value may contain more of them.
                for (const auto& line : juce::StringArray::fromLines (output))
                    if (line.containsChar ('='))
                        values[line.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                            line.fromFirstOccurrenceOf ("=", false, false).toStdString();
                // Only these two names are required; a getter for another missing name throws.
                ready = values.count ("SOLVI_DEPOT_SERVER") > 0 && values.count ("SOLVI_DEPOT_CA") > 0;
                break;
            }
            juce::Thread::sleep (50);
        }
    }

    // ADD_FAILURE does not return, so it can be used from a constructor; the test asks ok() before
    // it goes on.
    if (! ready)
        ADD_FAILURE() << "server/start did not become ready:\n" << process->output();
}

ReferenceServer::~ReferenceServer()
{
    // The server must have ended before its folder is deleted, or it could still write there. The
    // shared folder stays for later servers.
    stop();
    if (options.privateState)
        stateFolder.deleteRecursively();
}

void ReferenceServer::stop()
{
    ready = false;
    if (process != nullptr && process->isRunning())
    {
        process->sendSignal (SIGTERM);
        // Waiting for the exit, at most 15 s, gives the server time to let go of its port before a
        // restart asks for it.
        process->waitForExit (15000);
    }
}

// Call stop() first: while ready is true, launch starts nothing. The port is what follows the last
// colon, since the scheme has a colon too: a URL ending in ":8443" gives "8443". Comparing the
// addresses afterwards shows whether the server came back at the same place.
bool ReferenceServer::restart()
{
    const auto address = contentUrl();
    launch (address.substr (address.rfind (':') + 1));
    return ready && contentUrl() == address;
}

std::string ReferenceServer::signingPrivateKeyFile() const
{
    return stateFolder.getChildFile ("signing").getChildFile ("publisher-key.pem").getFullPathName().toStdString();
}

juce::File ReferenceServer::contentRoot() const
{
    return stateFolder.getChildFile ("content-" + juce::String (options.catalog));
}

bool ReferenceServer::addFault (const nlohmann::json& rule)
{
    // As JSON: a form body is cut at 8 kB by the server library, and a rule may carry a document.
    const auto reply = httpsRequest (contentUrl() + "/__test__/faults", caFile(), "POST", rule.dump(), { "Content-Type: application/json" });
    return reply.curlCode == CURLE_OK && reply.status == 200;
}

bool ReferenceServer::clearFaults()
{
    const auto reply = httpsRequest (contentUrl() + "/__test__/faults", caFile(), "DELETE");
    return reply.curlCode == CURLE_OK && reply.status == 200;
}

nlohmann::json ReferenceServer::stats()
{
    const auto reply = httpsRequest (contentUrl() + "/__test__/stats", caFile());
    // With exceptions turned off, a body that is not JSON, or the empty one of a failed request,
    // gives a discarded value instead of a throw.
    return nlohmann::json::parse (reply.body, nullptr, false);
}

nlohmann::json ReferenceServer::requests()
{
    const auto reply = httpsRequest (contentUrl() + "/__test__/requests", caFile());
    return nlohmann::json::parse (reply.body, nullptr, false);
}

void ReferenceServer::setEnvironment() const
{
    setenv ("SOLVI_DEPOT_SERVER", contentUrl().c_str(), 1);
    setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", accountUrl().c_str(), 1);
    setenv ("SOLVI_DEPOT_CA", caFile().c_str(), 1);
}
} // namespace Solvi::test
