// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Solvi
{
/** SHA-256 fed in pieces, through OpenSSL, which uses the processor's SHA extensions
    where there are any. No JUCE, so that depot-server shares it. */
class Sha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256 (Sha256&&) noexcept;
    Sha256& operator= (Sha256&&) noexcept;

    void update (const void* data, std::size_t size) noexcept;

    /** The digest of everything fed so far; the hash can be fed on afterwards. */
    Digest digest() const;

    /** Starts over with empty content. */
    void reset() noexcept;

    /** The digest of bytes held whole, through a context of the calling thread's that each
        call starts over: for thousands of small files, making and freeing a context per
        file costs more than hashing a few KB. */
    static Digest of (const void* data, std::size_t size);

    /** The digest of a whole file, read in pieces; nothing when it cannot be read. Each
        piece also goes to `alsoEach` when given, so that one read serves another sum. */
    static std::optional<Digest> ofFile (const std::string& path,
                                         const std::function<void (const char*, std::size_t)>& alsoEach = {});

    static std::string toHex (const Digest& digest);

    /** The digest written as 64 hex digits (either case); nothing for any other text. */
    static std::optional<Digest> fromHex (std::string_view text);

private:
    struct Context;
    std::unique_ptr<Context> context;
};
} // namespace Solvi
