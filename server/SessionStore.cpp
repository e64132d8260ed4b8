// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionStore.h"

#include "PasswordHash.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Depot
{
// Keeps the sessions in a map that answers lookups, with the file as a copy that is read once,
// here, and rewritten whole after a change. The public methods hold the lock through save(), so
// load() and save() must not take it themselves: std::mutex is not recursive.
SessionStore::SessionStore (std::filesystem::path sessionsFile) : file (std::move (sessionsFile))
{
    load();
}

std::string SessionStore::create (const std::string& email, std::time_t expires)
{
    const auto token = randomHex (32);
    const std::lock_guard<std::mutex> guard (lock);
    sessions[sha256Hex (token)] = { email, expires };
    save();
    return token;
}

std::optional<std::string> SessionStore::emailFor (const std::string& token)
{
    if (token.empty())
        return std::nullopt;

    const std::lock_guard<std::mutex> guard (lock);
    const auto found = sessions.find (sha256Hex (token));
    if (found == sessions.end())
        return std::nullopt;

    // A session whose expiry equals the current second is already over. Expired entries leave when
    // looked up here, or at the next load.
    if (found->second.expires <= std::time (nullptr))
    {
        sessions.erase (found);
        save();
        return std::nullopt;
    }
    return found->second.email;
}

bool SessionStore::end (const std::string& token)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (sessions.erase (sha256Hex (token)) == 0)
        return false;
    save();
    return true;
}

void SessionStore::load()
{
    std::ifstream in (file);
    if (! in)
        return;

    // With exceptions off, broken JSON yields a discarded value, which is no object, so the store
    // starts empty.
    const auto document = nlohmann::json::parse (in, nullptr, false);
    if (! document.is_object())
        return;

    const auto now = std::time (nullptr);
    for (const auto& [key, value] : document.items())
    {
        if (! value.is_object())
            continue;
        // A missing expiry reads as 0 and is dropped as expired.
        const auto expires = value.value ("expires", std::int64_t (0));
        if (expires > now)
            sessions[key] = { value.value ("email", ""), static_cast<std::time_t> (expires) };
    }
}

void SessionStore::save() const
{
    auto document = nlohmann::json::object();
    for (const auto& [key, session] : sessions)
        document[key] = { { "email", session.email }, { "expires", std::int64_t (session.expires) } };

    const auto text = document.dump (1);
    // The text goes to a second file in the same folder and rename() swaps it in, so a failed or
    // short write leaves the old sessions file in place.
    const auto temporary = file.string() + ".new";
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    ::close (fd);
    if (written)
        ::rename (temporary.c_str(), file.c_str());
}
} // namespace Depot
