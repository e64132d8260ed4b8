// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Ed25519 signatures over the exact bytes of a server document, shared by the server that
// signs, the content tool that signs offline and the client that checks. No JUCE here, so
// that depot-server and depot-content link it too. The format is in docs/protocol.md.
namespace Solvi::Signing
{
/** The response header a signed document travels with. */
inline constexpr const char* headerName = "X-Solvi-Signature";

/** What the header says besides the signature itself, all of it covered by the signature. */
struct Envelope
{
    std::string keyId;        // 16 lower-case hex digits, see keyIdOf
    std::string kind;         // "catalog", "file-list/<id>", "address-list/<id>", "update"
    std::int64_t version = 0; // milliseconds since 1970 at signing; larger is newer
    std::int64_t expires = 0; // seconds since 1970 after which the document is stale
    std::string signature;    // the 64 raw signature bytes
};

/** The bytes that are signed: a fixed preamble, the envelope's fields, then the body as
    it travels. Binding kind, version and expiry in means none of them can be swapped
    without breaking the signature. */
std::string signedBytes (const Envelope& envelope, std::string_view body);

/** "keyid=…; kind=…; version=…; expires=…; sig=<base64>". */
std::string formatHeader (const Envelope& envelope);

/** Nothing when a field is missing, repeated, malformed or the signature is not 64 bytes. */
std::optional<Envelope> parseHeader (std::string_view header);

/** First 8 bytes of SHA-256 of the raw 32-byte public key, lower-case hex. */
std::string keyIdOf (std::string_view rawPublicKey);

/** An Ed25519 public key; what a client pins. */
class PublicKey
{
public:
    /** From a PEM "PUBLIC KEY" file; nothing when it holds no Ed25519 key. */
    static std::optional<PublicKey> fromPemFile (const std::filesystem::path& file);
    static std::optional<PublicKey> fromPem (std::string_view pem);

    const std::string& id() const { return keyId; }
    const std::string& raw() const { return rawKey; }

    bool verifies (const Envelope& envelope, std::string_view body) const;

private:
    std::string rawKey, keyId;
};

/** An Ed25519 private key; what the publisher keeps. */
class SigningKey
{
public:
    /** Reads the PEM private key at `file`, or makes one there (mode 0600, its folder made
        0700) when there is none. Nothing when the file exists but is not such a key, or
        cannot be written. */
    static std::optional<SigningKey> loadOrCreate (const std::filesystem::path& file);

    /** Reads an existing PEM private key. */
    static std::optional<SigningKey> load (const std::filesystem::path& file);

    /** The public half as PEM, for a client to pin. */
    std::string publicPem() const;
    const std::string& id() const { return keyId; }

    /** The envelope for `body`, signed: `kind`, `version` and `expires` as given. */
    Envelope sign (std::string_view body, const std::string& kind, std::int64_t version, std::int64_t expires) const;

    SigningKey (const SigningKey&);
    SigningKey& operator= (const SigningKey&);
    SigningKey (SigningKey&&) noexcept;
    SigningKey& operator= (SigningKey&&) noexcept;
    ~SigningKey();

private:
    SigningKey() = default;
    void* key = nullptr; // EVP_PKEY, kept opaque so that callers need no OpenSSL headers
    std::string keyId;
};
} // namespace Solvi::Signing
