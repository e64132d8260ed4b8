// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON replies of the content and account servers, each read by the program's own code
// after parseServerJson, as the program reads them. The first byte picks the kind of reply
// (its value modulo the number of kinds: the seeds use the digits "0" to "3"), the rest is
// the reply.
#include "QuietLogging.h"
#include "ScratchSession.h"

#include "catalog/CatalogParsing.h"
#include "common/OutsideText.h"
#include "common/ServerJson.h"
#include "update/AutoUpdater.h"
#include "update/InstallerFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
enum ReplyKind
{
    catalogReply,   // /products/owned/
    fileListReply,  // /products/list/... and /products/urls/... (the file list with its addresses)
    signInReply,    // /login/... and /logout/: the Set-Cookie value on the first line, then the body
    updateReply,    // /update/...
    replyKinds
};

/** Bytes as the program makes text of what it receives (header lines among them). */
juce::String textOf (const std::string& bytes)
{
    return Solvi::textFromOutside (bytes.data(), bytes.size());
}

/** Every entry of every category of every family becomes a product, as the product manager
    builds them; the family keys are checked as it checks them. */
void readCatalog (const std::string& reply)
{
    const auto document = Solvi::parseServerJson (reply);
    if (! document.is_object())
        return;

    if (const auto families = document.find ("families"); families != document.end() && families->is_array())
        for (const auto& family : *families)
            if (family.is_string())
                product::isPlainFamilyName (textOf (family.get<std::string>()));

    const auto data = document.find ("data");
    if (data == document.end() || ! data->is_object())
        return;

    for (const auto& categories : *data)
        if (categories.is_object())
            for (const auto& entries : categories)
                if (entries.is_array())
                    for (const auto& entry : entries)
                        product::instanceFromEntry (entry);
}

/** The two ways a file list is read: as a document, and straight from the text (the
    download job and cached lists); they must agree on whether it is one, and the copy the
    download job caches must be the document without its "urls". */
void readFileList (const std::string& reply)
{
    const auto document = Solvi::parseServerJson (reply);
    product::Instance scratch;
    const auto applied = document.is_object() && product::applyFileList (scratch, document);

    std::string cached;
    auto list = product::readFileList (reply.data(), reply.size(), &cached);
    if (list.has_value() && ! applied)
        std::abort(); // read from the text, refused as a document
    if (list)
    {
        auto withoutUrls = document;
        withoutUrls.erase ("urls");
        if (Solvi::parseServerJson (cached) != withoutUrls)
            std::abort();
    }
    if (list)
        product::applyFileList (scratch, std::move (*list));
}

/** The session's handling of a sign-in or sign-out: the reply's members become files in the
    data folder, which are read back, then the cookies are taken and sent again. */
void readSignIn (const std::string& reply)
{
    auto& session = ScratchSession::get();
    session.folder.emptied();
    session.login.loadCredentials();

    const auto lineEnd = reply.find ('\n');
    const auto setCookie = reply.substr (0, lineEnd);
    const auto body = lineEnd == std::string::npos ? std::string() : reply.substr (lineEnd + 1);

    session.login.processReply (textOf (body));
    session.login.storeCookies (textOf (setCookie));
    session.login.getCookieHeader();
}

void readUpdate (const std::string& reply)
{
    const auto installer = AutoUpdater::readReply (textOf (reply), [] (const juce::String&) {});

    if (! installer.isEmpty())
        InstallerFile::isAcceptableAddress (installer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const QuietLogging logging;
    const std::string reply (reinterpret_cast<const char*> (data + 1), size - 1);

    switch (data[0] % replyKinds)
    {
        case catalogReply:  readCatalog (reply); break;
        case fileListReply: readFileList (reply); break;
        case signInReply:   readSignIn (reply); break;
        case updateReply:   readUpdate (reply); break;
        default:            break;
    }

    return 0;
}
