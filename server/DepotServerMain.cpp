// SPDX-License-Identifier: GPL-3.0-or-later
// depot-server: the content and account server behind nginx. It listens on a loopback
// port only; nginx in front of it speaks TLS and HTTP/2 to the customers. Given a
// certificate it speaks TLS itself, HTTP/1.1 only, as a server of another make would.
#include "Reply.h"
#include "Routes.h"
#include "TestControls.h"
#include "TextHelpers.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
httplib::Server* runningServer = nullptr;

void stop (int)
{
    if (runningServer != nullptr)
        runningServer->stop();
}

int usage()
{
    std::cerr << "usage: depot-server --root DIR --state DIR --port N --public-url URL\n"
                 "                    [--status-port N] [--test-mode] [--tls-cert FILE --tls-key FILE]\n"
                 "                    [--signing-key FILE]\n"
                 "       depot-server --free-port\n";
    return 2;
}

// A port the kernel just handed out, for the start script to give to nginx.
int printFreePort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return 1;
    std::cout << ntohs (address.sin_port) << "\n";
    ::close (fd);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::string root, state, publicUrl, certificate, key, signingKey;
    int port = 0, statusPort = 0;
    bool testMode = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--free-port")
            return printFreePort();
        if (option == "--test-mode")
            testMode = true;
        else if (option == "--root" && hasValue)
            root = argv[++i];
        else if (option == "--state" && hasValue)
            state = argv[++i];
        else if (option == "--public-url" && hasValue)
            publicUrl = argv[++i];
        else if (option == "--port" && hasValue)
            port = std::atoi (argv[++i]);
        else if (option == "--status-port" && hasValue)
            statusPort = std::atoi (argv[++i]);
        else if (option == "--tls-cert" && hasValue)
            certificate = argv[++i];
        else if (option == "--tls-key" && hasValue)
            key = argv[++i];
        else if (option == "--signing-key" && hasValue)
            signingKey = argv[++i];
        else
            return usage();
    }
    if (root.empty() || state.empty() || publicUrl.empty() || port <= 0 || certificate.empty() != key.empty())
        return usage();

    Depot::ServerContext context (root, state);
    context.publicUrl = publicUrl;
    context.testMode = testMode;
    context.nginxStatusPort = statusPort;
    // Without a key the server answers as one of the first protocol does: unsigned.
    if (! signingKey.empty())
    {
        context.signer = Solvi::Signing::SigningKey::load (signingKey);
        if (! context.signer)
        {
            std::cerr << "depot-server: " << signingKey << " holds no Ed25519 private key\n";
            return 1;
        }
    }
    if (! context.accounts.load())
    {
        std::cerr << "depot-server: cannot read " << state << "/accounts.json\n";
        return 1;
    }

    std::unique_ptr<httplib::Server> serverObject;
    if (certificate.empty())
        serverObject = std::make_unique<httplib::Server>();
    else
        serverObject = std::make_unique<httplib::SSLServer> (certificate.c_str(), key.c_str());
    auto& server = *serverObject;
    if (! server.is_valid())
    {
        std::cerr << "depot-server: cannot use the certificate " << certificate << "\n";
        return 1;
    }

    // Checksums for every product are computed once in the background, so that the first
    // catalog request does not wait for them.
    std::thread warmUp ([&context]
    {
        std::error_code error;
        for (const auto& folder : std::filesystem::directory_iterator (context.contentRoot / "products", error))
            if (const auto id = Depot::parseId (folder.path().filename().string()))
                context.fileLists.list (*id);
    });

    // Slow test bodies hold a thread each; a bounded pool keeps the rest answering.
    server.new_task_queue = [] { return new httplib::ThreadPool (32); };
    server.set_payload_max_length (64 * 1024 * 1024);
    server.set_read_timeout (10);
    server.set_write_timeout (30);
    server.set_keep_alive_timeout (30);
    // Headers and body leave as they are written, as nginx sends (tcp_nodelay): a small
    // reply does not wait for the client's delayed acknowledgement of its headers.
    server.set_tcp_nodelay (true);

    Depot::installRequestHook (server, context);
    Depot::addAccountRoutes (server, context);
    Depot::addContentRoutes (server, context);
    Depot::addStaticFiles (server, context);
    if (testMode)
        Depot::addTestControls (server, context);

    server.set_error_handler ([] (const httplib::Request&, httplib::Response& response)
    {
        if (response.body.empty() && ! response.content_provider_)
            Depot::sendError (response, response.status, response.status == 413 ? "Request too large."
                                                       : response.status == 404 ? "Not found." : "Bad request.");
    });
    server.set_exception_handler ([] (const httplib::Request&, httplib::Response& response, std::exception_ptr)
                                  { Depot::sendError (response, 500, "Internal error."); });

    runningServer = &server;
    std::signal (SIGTERM, stop);
    std::signal (SIGINT, stop);
    std::signal (SIGPIPE, SIG_IGN);

    const bool listened = server.listen ("127.0.0.1", port);
    warmUp.join();
    if (! listened)
    {
        std::cerr << "depot-server: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    return 0;
}
