// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace Solvi::test
{
/** The reply of one HTTPS request made by a test. */
struct HttpsReply
{
    int curlCode = -1;    // CURLcode; 0 when the transfer completed
    long status = 0;      // HTTP status
    long httpVersion = 0; // CURLINFO_HTTP_VERSION: 2 for CURL_HTTP_VERSION_1_1, 3 for HTTP/2
    std::string body;
    std::map<std::string, std::string> headers; // lower-case names; repeated ones joined by ", "
};

/** One HTTPS request over HTTP/2 (with fall-back to 1.1), verifying the server against `caFile`.
    `method` "GET" or "POST" or any other verb; a POST carries `body` as it stands. With
    `decodeContent` the reply's Content-Encoding (gzip) is undone, as a browser would. */
HttpsReply httpsRequest (const std::string& url, const std::string& caFile, const std::string& method = "GET",
                         const std::string& body = {}, const std::vector<std::string>& headers = {},
                         bool decodeContent = false);

/** The reference content and account server (server/start) on loopback ports, for one
    test's life. Generation of the content and the CA happens once per machine and user;
    later servers reuse it. */
class ReferenceServer
{
public:
    struct Options
    {
        bool testMode = true;
        std::string catalog = "small";
        bool http1 = false; // depot-server alone, TLS and HTTP/1.1 only (server/start --http1)
        std::string staticFolder; // served by nginx as /static/... when set (server/start --static)
        /** Accounts and sessions of its own, in a state folder that goes with the server:
            servers of other test runs on the machine share the usual one, and one that is
            stopped and started again must find the sessions it made. */
        bool privateState = false;
        bool unsigned_ = false;   // documents go out unsigned (server/start --unsigned)
    };

    /** Options {} (a nested type's member defaults cannot serve as a default argument). */
    ReferenceServer();
    explicit ReferenceServer (Options options);
    ~ReferenceServer();

    /** True once the server printed READY; otherwise the test has already failed. */
    bool ok() const { return ready; }

    std::string contentUrl() const { return values.at ("SOLVI_DEPOT_SERVER"); }
    std::string accountUrl() const { return values.at ("SOLVI_DEPOT_ACCOUNT_SERVER"); }
    std::string caFile() const { return values.at ("SOLVI_DEPOT_CA"); }
    std::string email() const { return values.at ("EMAIL"); }
    std::string password() const { return values.at ("PASSWORD"); }

    /** Stops the server: its port then refuses connections, as a server that is down does. */
    void stop();

    /** Starts it again on the same public port, with the same accounts and sessions; false
        (the test has then failed) when it did not come up there. */
    bool restart();

    /** The PEM public key the server signs with, for a client to pin; empty when unsigned. */
    std::string signingKeyFile() const
    {
        const auto it = values.find ("SOLVI_DEPOT_SIGNING_KEY");
        return it != values.end() ? it->second : std::string();
    }

    /** The private key beside it, for a test that must sign a document as the publisher. */
    std::string signingPrivateKeyFile() const;

    /** The folder of the served catalog (catalog.json, products/<id>/, images/, ...). */
    juce::File contentRoot() const;

    /** Test controls (test mode only). */
    bool addFault (const nlohmann::json& rule);
    bool clearFaults();
    nlohmann::json stats();

    /** Every request the server received so far, in order: {"at" (ms since 1970, the
        server's clock), "method", "path"}. */
    nlohmann::json requests();

    /** Points SOLVI_DEPOT_SERVER, SOLVI_DEPOT_ACCOUNT_SERVER and SOLVI_DEPOT_CA of this
        process at the server. */
    void setEnvironment() const;

private:
    /** Starts server/start, on `port` when it is given. */
    void launch (const std::string& port);

    Options options;
    juce::File stateFolder;
    std::unique_ptr<ChildProcess> process;
    std::map<std::string, std::string> values;
    bool ready = false;
};
} // namespace Solvi::test
