// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Sha256.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace Solvi
{
// Computes SHA-256 with OpenSSL's EVP functions, over bytes fed in pieces, a single block or a
// file. This struct owns the EVP_MD_CTX with the running state: the constructor starts it,
// update() adds to it and digest() reads a result without ending it. of() instead ends its
// per-thread hash in place, so it has to reset before each use. toHex() and fromHex() carry
// digests to text and back.
struct Sha256::Context
{
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free (md); }
};

Sha256::Sha256() : context (std::make_unique<Context>())
{
    reset();
}

Sha256::~Sha256() = default;
Sha256::Sha256 (Sha256&&) noexcept = default;
Sha256& Sha256::operator= (Sha256&&) noexcept = default;

namespace
{
    // Fetched once: OpenSSL 3 looks the algorithm up again, under a lock, on every start
    // with EVP_sha256(), which a product of thousands of small files pays for each one.
    const EVP_MD* sha256Algorithm()
    {
        // The initialiser runs once even when several threads arrive together. The pointer then
        // serves each hash until the process ends, so nothing may free it.
        static EVP_MD* const fetched = EVP_MD_fetch (nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }
} // namespace

void Sha256::reset() noexcept
{
    EVP_DigestInit_ex (context->md, sha256Algorithm(), nullptr);
}

void Sha256::update (const void* data, std::size_t size) noexcept
{
    EVP_DigestUpdate (context->md, data, size);
}

Sha256::Digest Sha256::digest() const
{
    // A copy finishes, so that the running hash can go on taking bytes.
    Digest result {};
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> copy (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int size = 0;
    if (copy && EVP_MD_CTX_copy_ex (copy.get(), context->md) == 1)
        EVP_DigestFinal_ex (copy.get(), result.data(), &size);
    return result;
}

Sha256::Digest Sha256::of (const void* data, std::size_t size)
{
    thread_local Sha256 hash;
    hash.reset();
    hash.update (data, size);
    // Finished in place, with no copy: the next call starts it over.
    Digest result {};
    unsigned int length = 0;
    EVP_DigestFinal_ex (hash.context->md, result.data(), &length);
    return result;
}

// Reads up to 1 MiB at a time and hands alsoEach the same bytes in file order, so a caller can
// copy or scan the file in the same pass. The buffer is reused, so the callback must not keep the
// pointer. A read error gives nothing even after some pieces were handed over; what the callback
// gathered is then incomplete.
std::optional<Sha256::Digest> Sha256::ofFile (const std::string& path, const std::function<void (const char*, std::size_t)>& alsoEach)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    Sha256 hash;
    std::vector<char> buffer (1 << 20);
    for (;;)
    {
        const auto got = ::read (fd, buffer.data(), buffer.size());
        if (got < 0)
        {
            ::close (fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        hash.update (buffer.data(), static_cast<std::size_t> (got));
        if (alsoEach)
            alsoEach (buffer.data(), static_cast<std::size_t> (got));
    }
    ::close (fd);
    return hash.digest();
}

std::string Sha256::toHex (const Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto byte : digest)
    {
        // High half first: byte 175 gives 10 and 15, so "af".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<Sha256::Digest> Sha256::fromHex (std::string_view text)
{
    // With exactly 64 characters, the index 2 * i + 1 below ends at 63. Either letter case is
    // accepted, though toHex() writes lower case: "4F" and "4f" both give 4 * 16 + 15 = 79.
    if (text.size() != 64)
        return std::nullopt;
    const auto nibble = [] (char c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Digest digest {};
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        const auto high = nibble (text[2 * i]), low = nibble (text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = (std::uint8_t) (high * 16 + low);
    }
    return digest;
}
} // namespace Solvi
