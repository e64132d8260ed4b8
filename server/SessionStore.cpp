// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionStore.h"

#include "PasswordHash.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <fstream>
#include <unistd.h>

namespace Depot
{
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

    if (found->second.expires <= std::time (nullptr))
    {
        ended.insert (found->first);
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
    ended.insert (sha256Hex (token));
    save();
    return true;
}

void SessionStore::load()
{
    sessions = readFile();
}

std::map<std::string, SessionStore::Session> SessionStore::readFile() const
{
    std::map<std::string, Session> found;
    std::ifstream in (file);
    if (! in)
        return found;

    const auto document = nlohmann::json::parse (in, nullptr, false);
    if (! document.is_object())
        return found;

    const auto now = std::time (nullptr);
    for (const auto& [key, value] : document.items())
    {
        if (! value.is_object())
            continue;
        const auto expires = value.value ("expires", std::int64_t (0));
        if (expires > now)
            found[key] = { value.value ("email", ""), static_cast<std::time_t> (expires) };
    }
    return found;
}

void SessionStore::save()
{
    // Servers that share a state folder (a test run starts several at once) each keep the
    // sessions the others wrote since they started: under a lock on the file, what it holds
    // is merged in, except what this server ended.
    const auto lockPath = file.string() + ".lock";
    const int lockFd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd >= 0)
        ::flock (lockFd, LOCK_EX);

    for (auto& [key, session] : readFile())
        if (ended.count (key) == 0)
            sessions.emplace (key, session);

    auto document = nlohmann::json::object();
    for (const auto& [key, session] : sessions)
        document[key] = { { "email", session.email }, { "expires", std::int64_t (session.expires) } };

    const auto text = document.dump (1);
    const auto temporary = file.string() + ".new." + std::to_string (::getpid());
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
        ::close (fd);
        if (written)
            ::rename (temporary.c_str(), file.c_str());
    }

    if (lockFd >= 0)
        ::close (lockFd);
}
} // namespace Depot
