// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswordHash.h"

#include "TextHelpers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace Depot
{
namespace
{
    // Derives password hashes with PBKDF2 and supplies the random and digest helpers that go with
    // them. create() and matches() both go through derive(), which works on raw salt bytes, while
    // the struct and its JSON form hold hex text. A record that fromJson() does not recognise
    // comes back with zero iterations, and matches() turns such a record down.
    std::string derive (const std::string& password, const std::string& saltBytes, int iterations)
    {
        // 32 bytes, the output length of SHA-256, which become 64 hex digits.
        std::vector<unsigned char> key (32);
        if (PKCS5_PBKDF2_HMAC (password.data(), (int) password.size(),
                               reinterpret_cast<const unsigned char*> (saltBytes.data()),
                               (int) saltBytes.size(), iterations, EVP_sha256(),
                               (int) key.size(), key.data()) != 1)
            throw std::runtime_error ("PBKDF2 failed");

        return std::string (key.begin(), key.end());
    }

    // The digest's length comes from OpenSSL, so one function serves both the 16 bytes of MD5 and
    // the 32 of SHA-256.
    std::string digestHex (const EVP_MD* md, const std::string& bytes)
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest (bytes.data(), bytes.size(), out, &length, md, nullptr);
        return toHex (std::string (reinterpret_cast<char*> (out), length));
    }
} // namespace

PasswordHash PasswordHash::create (const std::string& password)
{
    PasswordHash result;
    result.salt = randomHex (16);
    result.iterations = defaultIterations;
    // The salt is decoded before use; matches() must do the same, or no password would fit.
    result.hash = toHex (derive (password, fromHex (result.salt), result.iterations));
    return result;
}

bool PasswordHash::matches (const std::string& password) const
{
    // Covers default-made and unrecognised records, and keeps a count of zero away from derive().
    if (iterations <= 0 || hash.empty())
        return false;

    const auto expected = fromHex (hash);
    // Uses the stored count, not the default, so existing hashes still match after the default is
    // changed.
    const auto actual = derive (password, fromHex (salt), iterations);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return expected.size() == actual.size()
           && CRYPTO_memcmp (expected.data(), actual.data(), actual.size()) == 0;
}

nlohmann::json PasswordHash::toJson() const
{
    return { { "scheme", "pbkdf2-sha256" }, { "salt", salt }, { "hash", hash }, { "iterations", iterations } };
}

PasswordHash PasswordHash::fromJson (const nlohmann::json& json)
{
    PasswordHash result;
    // is_object() must come first, since value() throws on other JSON types.
    if (! json.is_object() || json.value ("scheme", "") != "pbkdf2-sha256")
        return result;

    result.salt = json.value ("salt", "");
    result.hash = json.value ("hash", "");
    result.iterations = json.value ("iterations", 0);
    return result;
}

std::string randomHex (std::size_t bytes)
{
    std::vector<unsigned char> buffer (bytes);
    // Throws instead of returning a salt or token that is not random.
    if (RAND_bytes (buffer.data(), (int) buffer.size()) != 1)
        throw std::runtime_error ("no random bytes");

    return toHex (std::string (buffer.begin(), buffer.end()));
}

std::string sha256Hex (const std::string& text) { return digestHex (EVP_sha256(), text); }

std::string md5Hex (const std::string& bytes) { return digestHex (EVP_md5(), bytes); }
} // namespace Depot
