// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/DocumentSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace Solvi::Signing
{
namespace
{
    // Ed25519 sizes are fixed: a signature is 64 bytes and a raw public key 32, so any other
    // length is refused before use.
    constexpr std::size_t signatureSize = 64;
    constexpr std::size_t publicKeySize = 32;

    // Two lowercase digits per byte, high half first: 0xA5 becomes "a5".
    std::string hex (const unsigned char* bytes, std::size_t size)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
        {
            text += digits[bytes[i] >> 4];
            text += digits[bytes[i] & 15];
        }
        return text;
    }

    std::string base64 (std::string_view bytes)
    {
        // EVP_EncodeBlock writes four characters for every started group of three bytes, then a
        // terminating zero, which needs the extra byte. A 64-byte signature takes 4 * 22 + 1 = 89
        // bytes here, and the resize cuts it to the 88 characters returned.
        std::string text (4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const auto length = EVP_EncodeBlock (reinterpret_cast<unsigned char*> (text.data()),
                                             reinterpret_cast<const unsigned char*> (bytes.data()), (int) bytes.size());
        text.resize ((std::size_t) length);
        return text;
    }

    std::optional<std::string> unbase64 (std::string_view text)
    {
        // Base64 comes in whole groups of four characters; an empty value counts as malformed, not
        // as zero bytes.
        if (text.empty() || text.size() % 4 != 0)
            return std::nullopt;
        // Three bytes for every four characters, padding included: 88 characters need room for 66.
        std::string bytes (text.size() / 4 * 3, '\0');
        const auto length = EVP_DecodeBlock (reinterpret_cast<unsigned char*> (bytes.data()),
                                             reinterpret_cast<const unsigned char*> (text.data()), (int) text.size());
        if (length < 0)
            return std::nullopt;
        // EVP_DecodeBlock counts the padding as zero bytes.
        std::size_t padding = 0;
        for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
            ++padding;
        bytes.resize ((std::size_t) length - padding);
        return bytes;
    }

    std::optional<std::int64_t> decimal (std::string_view text)
    {
        // Eighteen digits always fit a signed 64-bit integer, so the loop below needs no overflow
        // check. A sign is not a digit, so negative numbers are refused.
        if (text.empty() || text.size() > 18)
            return std::nullopt;
        std::int64_t value = 0;
        for (const auto c : text)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    std::string_view trimmed (std::string_view text)
    {
        while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix (1);
        while (! text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix (1);
        return text;
    }

    using Key = std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)>;

    // The 32 raw bytes of the key, or an empty string when OpenSSL cannot give them.
    std::string rawPublicOf (EVP_PKEY* key)
    {
        unsigned char raw[publicKeySize];
        std::size_t size = sizeof (raw);
        if (EVP_PKEY_get_raw_public_key (key, raw, &size) != 1 || size != publicKeySize)
            return {};
        return std::string (reinterpret_cast<const char*> (raw), size);
    }

    // Gives nothing when the file cannot be opened; an empty file gives an empty string.
    std::optional<std::string> readWhole (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        if (! in)
            return std::nullopt;
        return std::string (std::istreambuf_iterator<char> (in), {});
    }
} // namespace

// The exact message that sign() signs and verifies() rebuilds. Changing one byte of this layout
// invalidates every signature made before. The key id and the signature are not part of it; the
// empty line parts the fields from the body.
std::string signedBytes (const Envelope& envelope, std::string_view body)
{
    std::string bytes = "solvi-signed-document-1\n";
    bytes += "kind " + envelope.kind + "\n";
    bytes += "version " + std::to_string (envelope.version) + "\n";
    bytes += "expires " + std::to_string (envelope.expires) + "\n";
    bytes += "\n";
    bytes.append (body);
    return bytes;
}

// The kind goes in unescaped: a ';' inside it would split the field, and parseHeader() would not
// give it back.
std::string formatHeader (const Envelope& envelope)
{
    return "keyid=" + envelope.keyId + "; kind=" + envelope.kind + "; version=" + std::to_string (envelope.version)
           + "; expires=" + std::to_string (envelope.expires) + "; sig=" + base64 (envelope.signature);
}

// Reads what formatHeader() writes, but takes the fields in any order. Each must appear exactly
// once. Only the form is checked here; whether the signature holds is for PublicKey::verifies() to
// tell.
std::optional<Envelope> parseHeader (std::string_view header)
{
    Envelope envelope;
    bool haveKey = false, haveKind = false, haveVersion = false, haveExpires = false, haveSignature = false;

    while (! header.empty())
    {
        const auto end = header.find (';');
        const auto field = trimmed (header.substr (0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr (end + 1);
        // Empty fields are passed over, so a trailing ';' does no harm.
        if (field.empty())
            continue;

        // The split is at the first '=', since a base64 signature may itself end in '=' padding.
        const auto equals = field.find ('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const auto name = field.substr (0, equals);
        const auto value = field.substr (equals + 1);

        // True the first time a field is seen, and marks it. A repeated field fails its own branch
        // and falls through to the last else, which refuses the header.
        auto once = [] (bool& seen) { return ! std::exchange (seen, true); };
        if (name == "keyid" && once (haveKey))
            envelope.keyId = value;
        else if (name == "kind" && once (haveKind))
            envelope.kind = value;
        else if (name == "version" && once (haveVersion))
        {
            const auto number = decimal (value);
            if (! number)
                return std::nullopt;
            envelope.version = *number;
        }
        else if (name == "expires" && once (haveExpires))
        {
            const auto number = decimal (value);
            if (! number)
                return std::nullopt;
            envelope.expires = *number;
        }
        else if (name == "sig" && once (haveSignature))
        {
            auto bytes = unbase64 (value);
            if (! bytes || bytes->size() != signatureSize)
                return std::nullopt;
            envelope.signature = std::move (*bytes);
        }
        else
            return std::nullopt; // an unknown or repeated field: a header of another make
    }

    // Sixteen characters is the length keyIdOf() produces: 8 bytes in hex.
    if (! (haveKey && haveKind && haveVersion && haveExpires && haveSignature) || envelope.keyId.size() != 16
        || envelope.kind.empty())
        return std::nullopt;
    return envelope;
}

// The first 8 bytes of the raw key's SHA-256, as 16 hex characters. It tells which key a signature
// names and proves nothing by itself.
std::string keyIdOf (std::string_view rawPublicKey)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest (rawPublicKey.data(), rawPublicKey.size(), digest, &size, EVP_sha256(), nullptr);
    return hex (digest, 8);
}

//==============================================================================
std::optional<PublicKey> PublicKey::fromPemFile (const std::filesystem::path& file)
{
    const auto text = readWhole (file);
    return text ? fromPem (*text) : std::nullopt;
}

// Accepts only Ed25519 keys; a PEM holding another key type gives nothing, as malformed text does.
std::optional<PublicKey> PublicKey::fromPem (std::string_view pem)
{
    std::unique_ptr<BIO, decltype (&BIO_free)> bio (BIO_new_mem_buf (pem.data(), (int) pem.size()), &BIO_free);
    Key key (bio ? PEM_read_bio_PUBKEY (bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (! key || EVP_PKEY_get_id (key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;

    PublicKey result;
    // Only the raw bytes are kept, not the OpenSSL object; verifies() builds a new one from them
    // for each check.
    result.rawKey = rawPublicOf (key.get());
    if (result.rawKey.empty())
        return std::nullopt;
    result.keyId = keyIdOf (result.rawKey);
    return result;
}

// True only when this key signed exactly these fields and this body. The version and expiry are
// covered by the signature but not judged: the caller must compare them with what it accepts.
bool PublicKey::verifies (const Envelope& envelope, std::string_view body) const
{
    if (envelope.keyId != keyId || envelope.signature.size() != signatureSize)
        return false;

    Key key (EVP_PKEY_new_raw_public_key (EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*> (rawKey.data()), rawKey.size()),
             &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (! key || ! context || EVP_DigestVerifyInit (context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;

    const auto message = signedBytes (envelope, body);
    // Only 1 means a match: a wrong signature gives 0 and other errors may give negative values,
    // which would count as true if tested as a boolean.
    return EVP_DigestVerify (context.get(), reinterpret_cast<const unsigned char*> (envelope.signature.data()),
                             envelope.signature.size(), reinterpret_cast<const unsigned char*> (message.data()),
                             message.size())
           == 1;
}

//==============================================================================
std::optional<SigningKey> SigningKey::load (const std::filesystem::path& file)
{
    const auto text = readWhole (file);
    if (! text)
        return std::nullopt;
    std::unique_ptr<BIO, decltype (&BIO_free)> bio (BIO_new_mem_buf (text->data(), (int) text->size()), &BIO_free);
    Key key (bio ? PEM_read_bio_PrivateKey (bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (! key || EVP_PKEY_get_id (key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;

    SigningKey result;
    // The id is taken first, because release() leaves the local pointer null. From then on the
    // SigningKey owns the reference and its destructor drops it.
    result.keyId = keyIdOf (rawPublicOf (key.get()));
    result.key = key.release();
    return result;
}

// An existing file is only ever loaded. If it cannot be read as a key, the result is empty and the
// file stays as it is, so a damaged key is not silently replaced by a new one.
std::optional<SigningKey> SigningKey::loadOrCreate (const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::exists (file, error))
        return load (file);

    Key key (EVP_PKEY_Q_keygen (nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (! key)
        return std::nullopt;

    std::unique_ptr<BIO, decltype (&BIO_free)> bio (BIO_new (BIO_s_mem()), &BIO_free);
    if (! bio || PEM_write_bio_PrivateKey (bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    // This points into the BIO's own buffer, so the BIO must live until the write below is done.
    char* data = nullptr;
    const auto size = BIO_get_mem_data (bio.get(), &data);

    // The private key is born owner-only: created with mode 0600, never widened later.
    if (file.has_parent_path())
    {
        // An error here is not looked at, since open() then fails too. The parent directory is
        // narrowed to its owner even if it existed before, so it should not be one shared with
        // other users.
        std::filesystem::create_directories (file.parent_path(), error);
        ::chmod (file.parent_path().c_str(), 0700);
    }
    // O_EXCL makes creation fail if another process made the file since the check above; its key
    // is not overwritten, and this call returns nothing.
    const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    // A short write counts as failure, and the key is handed out only after fsync() has succeeded.
    const bool written = ::write (fd, data, (std::size_t) size) == (ssize_t) size && ::fsync (fd) == 0;
    ::close (fd);
    if (! written)
    {
        // A partial file left behind would be found by the next call, which would then try to load
        // it instead of creating a key.
        std::filesystem::remove (file, error);
        return std::nullopt;
    }

    SigningKey result;
    result.keyId = keyIdOf (rawPublicOf (key.get()));
    result.key = key.release();
    return result;
}

// The PEM text PublicKey::fromPem() reads, or an empty string on failure.
std::string SigningKey::publicPem() const
{
    std::unique_ptr<BIO, decltype (&BIO_free)> bio (BIO_new (BIO_s_mem()), &BIO_free);
    if (! bio || PEM_write_bio_PUBKEY (bio.get(), static_cast<EVP_PKEY*> (key)) != 1)
        return {};
    char* data = nullptr;
    const auto size = BIO_get_mem_data (bio.get(), &data);
    return std::string (data, (std::size_t) size);
}

// When OpenSSL fails, the envelope comes back with an empty signature, which callers can test for;
// verifies() refuses it.
Envelope SigningKey::sign (std::string_view body, const std::string& kind, std::int64_t version, std::int64_t expires) const
{
    Envelope envelope { keyId, kind, version, expires, {} };
    const auto message = signedBytes (envelope, body);

    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature (signatureSize, '\0');
    std::size_t size = signature.size();
    if (context && EVP_DigestSignInit (context.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*> (key)) == 1
        && EVP_DigestSign (context.get(), reinterpret_cast<unsigned char*> (signature.data()), &size,
                           reinterpret_cast<const unsigned char*> (message.data()), message.size())
               == 1)
        envelope.signature = signature;
    return envelope;
}

// Copies share one OpenSSL key: the reference count goes up, and each copy's destructor takes its
// own reference down.
SigningKey::SigningKey (const SigningKey& other) : keyId (other.keyId)
{
    if (other.key != nullptr && EVP_PKEY_up_ref (static_cast<EVP_PKEY*> (other.key)) == 1)
        key = other.key;
}

SigningKey& SigningKey::operator= (const SigningKey& other)
{
    if (this != &other)
    {
        // The copy takes the old key in the swap and drops it at the end of this block.
        SigningKey copy (other);
        std::swap (key, copy.key);
        std::swap (keyId, copy.keyId);
    }
    return *this;
}

// The source is left with a null key, so its destructor does not drop the reference that moved
// here.
SigningKey::SigningKey (SigningKey&& other) noexcept : key (std::exchange (other.key, nullptr)), keyId (std::move (other.keyId))
{
}

// The old key passes to the other object and lives until that one is destroyed or assigned again.
SigningKey& SigningKey::operator= (SigningKey&& other) noexcept
{
    std::swap (key, other.key);
    std::swap (keyId, other.keyId);
    return *this;
}

SigningKey::~SigningKey()
{
    // Drops one reference; OpenSSL frees the key with the last one and ignores null.
    EVP_PKEY_free (static_cast<EVP_PKEY*> (key));
}
} // namespace Solvi::Signing
