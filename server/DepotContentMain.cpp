// SPDX-License-Identifier: GPL-3.0-or-later
// depot-content: writes the demo content root, adds accounts to an accounts file, makes the
// publisher's key pair and signs a content root offline.
#include "AccountStore.h"
#include "DemoCatalog.h"
#include "FileListDocument.h"
#include "IconImages.h"
#include "StoredSignatures.h"
#include "TextHelpers.h"
#include "common/DocumentSignature.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int usage()
{
    std::cerr << "usage: depot-content --catalog demo|small --root DIR --installer-stub FILE\n"
                 "       depot-content --accounts FILE --email ADDRESS --password-file FILE\n"
                 "                     [--first-name NAME] [--full-name NAME]\n"
                 "       depot-content --make-signing-key FILE --public-key FILE\n"
                 "       depot-content --sign-root DIR --signing-key FILE [--valid-days N]\n";
    return 2;
}

// The password is read from a file, never from the command line where others can see it.
int addAccount (const std::string& accountsFile, const std::string& email, const std::string& passwordFile,
                const std::string& firstName, const std::string& fullName)
{
    std::ifstream in (passwordFile);
    std::string password;
    std::getline (in, password);
    if (password.empty())
    {
        std::cerr << "depot-content: no password in " << passwordFile << "\n";
        return 1;
    }

    Depot::AccountStore store (accountsFile);
    store.load();

    Depot::Account account;
    account.email = email;
    account.firstName = firstName;
    account.fullName = fullName;
    account.ownsEverything = true;
    account.password = Depot::PasswordHash::create (password);
    account.avatarFile = "avatar-" + Depot::sha256Hex (email).substr (0, 12) + ".png";

    std::ofstream avatar (store.folder() / account.avatarFile, std::ios::binary | std::ios::trunc);
    const auto png = Depot::iconPng (0x57c6f6, 96);
    avatar.write (png.data(), static_cast<std::streamsize> (png.size()));
    avatar.close();

    store.put (account);
    return store.save() ? 0 : 1;
}

// The publisher's key pair: the private half owner-only where the server reads it, the
// public half beside it for clients to pin. A key that is already there is kept, so that
// clients that pinned it go on trusting what is signed.
int makeSigningKey (const std::string& privateFile, const std::string& publicFile)
{
    const auto key = Solvi::Signing::SigningKey::loadOrCreate (privateFile);
    if (! key)
    {
        std::cerr << "depot-content: cannot make or read the signing key " << privateFile << "\n";
        return 1;
    }
    std::ofstream out (publicFile, std::ios::trunc);
    out << key->publicPem();
    out.close();
    if (! out)
    {
        std::cerr << "depot-content: cannot write " << publicFile << "\n";
        return 1;
    }
    std::cout << key->id() << "\n";
    return 0;
}

// Signs what of a content root is the same for every request, each product's file list,
// so that the private key can stay on a machine that does not serve: the server hands out
// these signatures for as long as the content is what was signed.
int signRoot (const std::string& root, const std::string& keyFile, const std::string& validDays)
{
    const auto days = Depot::parseId (validDays);
    if (! days || *days == 0 || *days > 3650)
    {
        std::cerr << "depot-content: --valid-days takes a number of days from 1 to 3650, not \"" << validDays << "\"\n";
        return 2;
    }
    std::error_code error;
    if (! std::filesystem::is_regular_file (keyFile, error) || ::access (keyFile.c_str(), R_OK) != 0)
    {
        std::cerr << "depot-content: cannot read the signing key " << keyFile << "\n";
        return 1;
    }
    const auto key = Solvi::Signing::SigningKey::load (keyFile);
    if (! key)
    {
        std::cerr << "depot-content: " << keyFile << " holds no Ed25519 private key (PEM \"PRIVATE KEY\", "
                     "as --make-signing-key writes)\n";
        return 1;
    }
    const auto products = std::filesystem::path (root) / "products";
    if (! std::filesystem::is_directory (products, error))
    {
        std::cerr << "depot-content: " << root << " is no content root: it has no products/ folder\n";
        return 1;
    }

    const auto version = std::chrono::duration_cast<std::chrono::milliseconds> (
                             std::chrono::system_clock::now().time_since_epoch()).count();
    const auto expires = version / 1000 + std::int64_t (*days) * 24 * 3600;
    Depot::FileListCache lists (products);
    int signedCount = 0;
    for (const auto& folder : std::filesystem::directory_iterator (products, error))
    {
        const auto id = Depot::parseId (folder.path().filename().string());
        const auto list = id ? lists.list (*id) : std::nullopt;
        if (! list)
            continue;
        const auto body = Depot::documentBytes (Depot::fileListDocument (*list));
        std::string problem;
        if (! Depot::storeSignedDocument (root, key->sign (body, Depot::fileListKind (*id), version, expires), body, problem))
        {
            std::cerr << "depot-content: " << problem << "\n";
            return 1;
        }
        ++signedCount;
    }
    if (error)
    {
        std::cerr << "depot-content: cannot read " << products << ": " << error.message() << "\n";
        return 1;
    }
    std::cout << "signed " << signedCount << " file lists with " << key->id() << ", valid until "
              << Depot::isoUtcTime (static_cast<std::time_t> (expires)) << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::string catalog, root, stub, accounts, email, passwordFile, firstName = "Demo", fullName = "Demo Customer";
    std::string signingKey, publicKey, signedRoot, rootKey, validDays = "30";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--catalog") catalog = value;
        else if (option == "--root") root = value;
        else if (option == "--installer-stub") stub = value;
        else if (option == "--accounts") accounts = value;
        else if (option == "--email") email = value;
        else if (option == "--password-file") passwordFile = value;
        else if (option == "--first-name") firstName = value;
        else if (option == "--full-name") fullName = value;
        else if (option == "--make-signing-key") signingKey = value;
        else if (option == "--public-key") publicKey = value;
        else if (option == "--sign-root") signedRoot = value;
        else if (option == "--signing-key") rootKey = value;
        else if (option == "--valid-days") validDays = value;
        else return usage();
    }
    if (argc % 2 == 0)
        return usage();

    if (! signingKey.empty() && ! publicKey.empty())
        return makeSigningKey (signingKey, publicKey);

    if (! signedRoot.empty() && ! rootKey.empty())
        return signRoot (signedRoot, rootKey, validDays);

    if (! accounts.empty() && ! email.empty() && ! passwordFile.empty())
        return addAccount (accounts, email, passwordFile, firstName, fullName);

    if ((catalog == "demo" || catalog == "small") && ! root.empty() && ! stub.empty())
        return Depot::writeDemoContent (root, catalog, stub, SOLVI_APP_VERSION) ? 0 : 1;

    return usage();
}
