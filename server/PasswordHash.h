// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace Depot
{
/** A password stored the only way we store one: PBKDF2-HMAC-SHA256 over a random salt,
    slow on purpose so that a stolen accounts file is expensive to attack. */
struct PasswordHash
{
    std::string salt; // hex
    std::string hash; // hex
    int iterations = 0;

    /** Hashes a new password with a fresh random salt. */
    static PasswordHash create (const std::string& password);

    /** True when `password` is the one this hash was made from (constant-time compare). */
    bool matches (const std::string& password) const;

    nlohmann::json toJson() const;
    static PasswordHash fromJson (const nlohmann::json& json);

    static constexpr int defaultIterations = 200000;
};

/** `bytes` random bytes from the system's generator, as lower-case hex. */
std::string randomHex (std::size_t bytes);

/** SHA-256 of a text, as lower-case hex: how session tokens are kept on disk. */
std::string sha256Hex (const std::string& text);

/** MD5 of bytes, as lower-case hex: the avatar digest the client sends. */
std::string md5Hex (const std::string& bytes);
} // namespace Depot
