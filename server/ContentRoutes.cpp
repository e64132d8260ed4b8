// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileListDocument.h"
#include "Reply.h"
#include "RequestFaults.h"
#include "SignedReplies.h"
#include "Routes.h"
#include "TextHelpers.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Depot
{
namespace fs = std::filesystem;

namespace
{
    // Compared with the platform in the file-list addresses and with the "os" parameter of an
    // update request.
    constexpr const char* platformWord = "linux";

    // A file that cannot be opened gives null and malformed JSON gives a discarded value; neither
    // is an object, which is what the callers test for. Nothing is cached, so an edited file
    // counts from the next request on.
    nlohmann::json readJson (const fs::path& file)
    {
        std::ifstream in (file);
        return in ? nlohmann::json::parse (in, nullptr, false) : nlohmann::json();
    }

    // The catalog holds ids as text, so a PRODUCT_ID written as a JSON number is not accepted.
    // Zero stands for "no usable id", and the callers must not take it for a product.
    std::uint32_t entryId (const nlohmann::json& entry)
    {
        const auto id = entry.is_object() && entry.contains ("PRODUCT_ID") && entry["PRODUCT_ID"].is_string()
                            ? parseId (entry["PRODUCT_ID"].get<std::string>())
                            : std::nullopt;
        return id.value_or (0);
    }

    // Only a real JSON true counts; the text "true" or the number 1 does not make a product free.
    bool isFree (const nlohmann::json& entry)
    {
        return entry.contains ("FREE") && entry["FREE"].is_boolean() && entry["FREE"].get<bool>();
    }

    /** The catalog entry of a product the account may see: owned, or free for everyone. */
    std::optional<nlohmann::json> visibleEntry (const nlohmann::json& catalog, std::uint32_t id, const Account& account)
    {
        if (! catalog.is_object() || ! catalog.contains ("data") || ! catalog["data"].is_object())
            return std::nullopt;

        for (const auto& [family, categories] : catalog["data"].items())
        {
            if (! categories.is_object())
                continue;
            // The first entry with the id decides, even when a later one with the same id would be
            // free. Zero is ruled out because every entry without a usable id has it.
            for (const auto& [category, entries] : categories.items())
                if (entries.is_array())
                    for (const auto& entry : entries)
                        if (entryId (entry) == id && id != 0)
                            return (account.owns (id) || isFree (entry)) ? std::optional (entry) : std::nullopt;
        }
        return std::nullopt;
    }

    /** The catalog trimmed to what the account owns, with every product's stamp current. */
    nlohmann::json ownedCatalog (const nlohmann::json& catalog, const Account& account, ServerContext& context)
    {
        // All members are present from the start, so an account that owns nothing still gets a
        // complete document. The delete and rename lists go out as they are, not trimmed to the
        // account.
        nlohmann::json result = { { "families", nlohmann::json::array() },
                                  { "familyNames", nlohmann::json::object() },
                                  { "categories", nlohmann::json::object() },
                                  { "data", nlohmann::json::object() },
                                  { "auto-downloads", nlohmann::json::array() },
                                  { "delete-list", catalog.value ("delete-list", nlohmann::json::array()) },
                                  { "rename-list", catalog.value ("rename-list", nlohmann::json::array()) } };

        // A fault rule's extra downloads join a copy of the list before the addresses are
        // completed, so they are treated just like the catalog's own.
        auto downloads = catalog.value ("auto-downloads", nlohmann::json::array());
        if (const auto& fault = currentFault())
            downloads.insert (downloads.end(), fault->addAutoDownloads.begin(), fault->addAutoDownloads.end());

        // Taken by value, as the entry is changed before it is passed on. Only an address that
        // begins with "/" gets the public URL in front; entries with another address or none go
        // out unchanged.
        for (auto download : downloads)
        {
            if (download.is_object() && download.contains ("URL") && download["URL"].is_string()
                && download["URL"].get<std::string>().rfind ("/", 0) == 0)
                download["URL"] = context.publicUrl + download["URL"].get<std::string>();
            result["auto-downloads"].push_back (download);
        }

        const auto data = catalog.value ("data", nlohmann::json::object());
        const auto categories = catalog.value ("categories", nlohmann::json::object());
        // The "families" array sets the order of the reply. A family must also appear in both
        // "data" and "categories", or it is left out.
        for (const auto& familyKey : catalog.value ("families", nlohmann::json::array()))
        {
            if (! familyKey.is_string())
                continue;
            const auto family = familyKey.get<std::string>();
            if (! data.contains (family) || ! categories.contains (family))
                continue;

            auto kept = nlohmann::json::object();
            auto keptCategories = nlohmann::json::array();
            // Categories follow the order of this list, and one that stands only in "data" is not
            // sent.
            for (const auto& category : categories[family])
            {
                if (! category.is_string() || ! data[family].contains (category.get<std::string>()))
                    continue;
                auto entries = nlohmann::json::array();
                for (auto entry : data[family][category.get<std::string>()])
                {
                    // The same rule as in visibleEntry, so that a product shown here is not
                    // refused there when the client asks for its files.
                    const auto id = entryId (entry);
                    if (id == 0 || ! (account.owns (id) || isFree (entry)))
                        continue;
                    // Changes the copy only, not the catalog. Without a file list the entry stays
                    // in the reply with whatever stamp the catalog gave it.
                    if (const auto files = context.fileLists.list (id))
                        entry["LAST_MODIFICATION"] = files->stamp;
                    entries.push_back (entry);
                }
                // A category with no visible product is dropped, and a family with no category
                // left is dropped after it, so the client gets no empty headings.
                if (! entries.empty())
                {
                    keptCategories.push_back (category);
                    kept[category.get<std::string>()] = entries;
                }
            }
            if (kept.empty())
                continue;

            result["families"].push_back (family);
            // A family without a display name is shown under its key.
            result["familyNames"][family] = catalog.value ("familyNames", nlohmann::json::object()).value (family, family);
            result["categories"][family] = keptCategories;
            result["data"][family] = kept;
        }
        return result;
    }

    /** A content address signed as a content network signs them: an expiry and a signature in
        its query, which a client must carry and never show (its log writes addresses without
        their query). The files are served whatever the query says: only the client's side
        of such addresses is what this server stands in for. */
    std::string signedAddress (const ServerContext& context, const std::string& path)
    {
        const auto expires = std::to_string (std::chrono::duration_cast<std::chrono::seconds> (
                                                  std::chrono::system_clock::now().time_since_epoch()).count()
                                              + 3600);
        return context.publicUrl + path + "?expires=" + expires + "&signature=" + sha256Hex (context.addressSecret + path + expires);
    }

    /** The file list with the download addresses of this request: they expire, so this one
        is made and signed for each request. */
    nlohmann::json addressListDocument (const ProductFileList& list, std::uint32_t id, const ServerContext& context)
    {
        auto document = fileListDocument (list);
        document["urls"] = nlohmann::json::object();
        // Files with the same content share one address.
        for (const auto& file : list.files)
        {
            const auto key = std::to_string (file.crc32c);
            if (! document["urls"].contains (key))
                document["urls"][key] = signedAddress (context, "/content/" + std::to_string (id) + "/" + encodeUrlPath (file.relativePath));
        }
        return document;
    }

    void sendFileList (const httplib::Request& request, httplib::Response& response, ServerContext& context,
                       const std::string& platform, const std::string& idText, bool withUrls)
    {
        const auto account = signedInAccount (request, context);
        if (! account)
            return sendError (response, 401, "Not signed in.");
        if (platform != platformWord)
            return sendError (response, 404, "Unknown platform.");

        const auto id = parseId (idText);
        if (! id || ! visibleEntry (readJson (context.contentRoot / "catalog.json"), *id, *account))
            return sendError (response, 404, "Unknown product.");

        const auto list = context.fileLists.list (*id);
        if (! list)
            return sendError (response, 404, "Unknown product.");
        if (withUrls)
            sendSignedJson (response, context, addressListDocument (*list, *id, context), "address-list/" + std::to_string (*id));
        else
            sendContentDocument (response, context, documentBytes (fileListDocument (*list)), fileListKind (*id));
    }

    // A missing field reads as empty text, so callers test for emptiness alone and cannot tell a
    // missing field from an empty one.
    std::string stringField (const httplib::Request& request, const char* name)
    {
        return request.has_file (name) ? request.get_file_value (name).content : std::string();
    }

    // O_EXCL makes the call fail when the name already exists, so an earlier file is never
    // overwritten. The mode allows access to the owner only.
    bool writePrivateFile (const fs::path& file, const std::string& bytes)
    {
        const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Writing fewer bytes than asked counts as a failure too, so true means that write
        // accepted all of them.
        const bool written = ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
        ::close (fd);
        return written;
    }
} // namespace

void addContentRoutes (httplib::Server& server, ServerContext& context)
{
    server.Get ("/products/owned/", [&context] (const httplib::Request& request, httplib::Response& response)
    {
        const auto account = signedInAccount (request, context);
        if (! account)
            return sendError (response, 401, "Not signed in.");

        const auto catalog = readJson (context.contentRoot / "catalog.json");
        if (! catalog.is_object())
            return sendError (response, 500, "The catalog cannot be read.");
        sendSignedJson (response, context, ownedCatalog (catalog, *account, context), "catalog");
    });

    server.Get (R"(/products/list/([^/]+)/([^/]+)\.json)",
                [&context] (const httplib::Request& request, httplib::Response& response)
                { sendFileList (request, response, context, request.matches[1], request.matches[2], false); });

    server.Get (R"(/products/urls/([0-9.]+)/([^/]+)/([^/]+)/)",
                [&context] (const httplib::Request& request, httplib::Response& response)
                { sendFileList (request, response, context, request.matches[2], request.matches[3], true); });

    // The newest build of the application, from downloads/update.json:
    // {"version": "3.0.24", "file": "Solvi Depot Setup.run"}. The installer's SHA-256 goes
    // along, so that a client holding the signed reply runs only that installer.
    server.Get (R"(/update/([0-9.]+)/)", [&context] (const httplib::Request& request, httplib::Response& response)
    {
        const auto current = readJson (context.contentRoot / "downloads" / "update.json");
        const auto version = current.is_object() ? current.value ("version", "") : "";
        const auto file = current.is_object() ? current.value ("file", "") : "";

        nlohmann::json reply = nlohmann::json::object();
        if (! version.empty())
            reply["version"] = version;
        if (request.get_param_value ("os") == platformWord && ! file.empty()
            && compareVersions (version, request.matches[1]) > 0)
        {
            reply["url_linux"] = context.publicUrl + "/downloads/" + encodeUrlPath (file);
            const auto sums = file.find ('/') == std::string::npos ? fileChecksums (context.contentRoot / "downloads" / file)
                                                                   : std::optional<FileChecksums>();
            if (sums)
                reply["sha256"] = sums->sha256;
        }
        sendSignedJson (response, context, reply, "update");
    });

    server.Post ("/crash/", [&context] (const httplib::Request& request, httplib::Response& response)
    {
        if (! request.is_multipart_form_data())
            return sendError (response, 400, "A crash report is a multipart form.");

        const auto product = stringField (request, "product");
        const auto userId = stringField (request, "userID");
        const auto dump = stringField (request, "files");
        if (product.empty() || product.size() > 64 || ! parseId (userId) || dump.empty())
            return sendError (response, 400, "A crash report needs \"product\", \"userID\" and \"files\".");

        // The client's names and texts are kept as data only, never used as paths.
        const auto folder = context.stateFolder / "crashes" / (isoUtcTime (std::time (nullptr)) + "-" + randomHex (6));
        std::error_code error;
        fs::create_directories (folder, error);
        const nlohmann::json report = { { "product", product },
                                        { "platform", stringField (request, "platform") },
                                        { "version", stringField (request, "version") },
                                        { "userID", userId },
                                        { "fileName", request.get_file_value ("files").filename },
                                        { "size", dump.size() } };
        if (error || ! writePrivateFile (folder / "report.json",
                                         report.dump (4, ' ', false, nlohmann::json::error_handler_t::replace))
            || ! writePrivateFile (folder / "dump.zip", dump))
            return sendError (response, 500, "The crash report could not be stored.");

        sendJson (response, { { "status", "success" } });
    });
}
} // namespace Depot
