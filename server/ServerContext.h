// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AccountStore.h"
#include "FaultRules.h"
#include "FileListCache.h"
#include "PasswordHash.h"
#include "SessionStore.h"
#include "common/DocumentSignature.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Depot
{
/** Everything the request handlers share: where the content is, who may sign in, and in
    test mode the fault rules and the request counts. */
struct ServerContext
{
    std::filesystem::path contentRoot; // catalog.json, products/, images/, downloads/, version/
    std::filesystem::path stateFolder; // accounts, sessions, crash reports
    std::string publicUrl;             // the address customers reach us at, no trailing slash
    std::string productWord = "depot";
    bool testMode = false;
    int nginxStatusPort = 0; // the loopback port of nginx's connection counter, 0 if none
    /** Signs the content addresses of file lists for this run (see ContentRoutes). */
    std::string addressSecret = randomHex (16);

    AccountStore accounts;
    SessionStore sessions;
    FileListCache fileLists;
    FaultRules faults;

    /** The publisher key every document is signed with; none for a server that speaks
        the protocol as first specified, unsigned. */
    std::optional<Solvi::Signing::SigningKey> signer;
    /** The version of the last signed document, so that each one is newer than the one
        before even within the same millisecond. */
    std::atomic<std::int64_t> lastSignedVersion { 0 };

    /** One request as it arrived (test mode keeps them all), so that a test can tell when
        a client asked for what by the server's own clock. */
    struct LoggedRequest
    {
        std::chrono::system_clock::time_point at;
        std::string method, path;
        std::string target; // as the request line gave it, query and escapes included
        std::string tlsSession; // "resumed" or "new" behind nginx; empty when not known
    };

    std::mutex statsLock;
    std::map<std::string, std::int64_t> requestCounts;
    std::vector<LoggedRequest> requestLog;

    ServerContext (std::filesystem::path root, std::filesystem::path state)
        : contentRoot (root), stateFolder (state), accounts (state / "accounts.json"),
          sessions (state / "sessions.json"), fileLists (root / "products")
    {
    }
};
} // namespace Depot
