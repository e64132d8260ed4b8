// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Depot
{
/** Signed-in sessions. The token itself lives only in the customer's cookie: the store
    keeps its SHA-256, so the sessions file (owner-only) cannot be replayed as cookies. */
class SessionStore
{
public:
    /** Sessions survive restarts of the server in this file. */
    explicit SessionStore (std::filesystem::path file);

    /** Starts a session for the account; returns the new random token. */
    std::string create (const std::string& email, std::time_t expires);

    /** The account of a live session, or nothing for an unknown, ended or expired token. */
    std::optional<std::string> emailFor (const std::string& token);

    /** Ends the session; false when the token was not a live session. */
    bool end (const std::string& token);

    static constexpr int lifetimeSeconds = 30 * 24 * 3600;

private:
    struct Session
    {
        std::string email;
        std::time_t expires = 0;
    };

    void load();
    void save() const;

    std::filesystem::path file;
    std::mutex lock;
    std::map<std::string, Session> sessions; // key: SHA-256 of the token
};
} // namespace Depot
