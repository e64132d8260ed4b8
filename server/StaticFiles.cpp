// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reply.h"
#include "Routes.h"
#include "SafePath.h"

namespace Depot
{
namespace
{
    // Serves three folders under the content root by GET: each route turns its URL into a folder
    // and a relative path, resolveInside checks the pair, and the file goes out through sendBody
    // with a type chosen from its extension. A refused path and a file that cannot be opened give
    // the same 404, so the reply does not tell them apart.
    std::string contentTypeOf (const std::filesystem::path& file)
    {
        static const std::map<std::string, std::string> types = {
            { ".svg", "image/svg+xml" }, { ".png", "image/png" },        { ".jpg", "image/jpeg" },
            { ".jpeg", "image/jpeg" },   { ".webp", "image/webp" },      { ".json", "application/json" },
            { ".md", "text/markdown; charset=utf-8" }, { ".txt", "text/plain; charset=utf-8" },
        };
        // extension() gives the last part alone, dot included: "a.tar.gz" looks up ".gz", finds
        // nothing and goes out as application/octet-stream.
        const auto found = types.find (file.extension().string());
        return found != types.end() ? found->second : "application/octet-stream";
    }

    void serve (httplib::Response& response, const std::filesystem::path& folder, const std::string& relative)
    {
        const auto file = resolveInside (folder, relative);
        if (! file)
            return sendError (response, 404, "Not found.");
        auto body = BodySource::fromFile (*file);
        if (! body)
            return sendError (response, 404, "Not found.");
        sendBody (response, contentTypeOf (*file), std::move (*body));
    }
} // namespace

// nginx serves these paths itself outside test mode; here they are served with the same
// rules, so that in test mode fault rules reach content files too.
void addStaticFiles (httplib::Server& server, ServerContext& context)
{
    // resolveInside checks the relative path but not the folder it is given, so the product part
    // must stay digits only.
    server.Get (R"(/content/(\d+)/(.+))", [&context] (const httplib::Request& request, httplib::Response& response)
                { serve (response, context.contentRoot / "products" / request.matches[1].str(), request.matches[2]); });

    server.Get (R"(/images/(.+))", [&context] (const httplib::Request& request, httplib::Response& response)
                { serve (response, context.contentRoot / "images", request.matches[1]); });

    server.Get (R"(/downloads/(.+))", [&context] (const httplib::Request& request, httplib::Response& response)
                { serve (response, context.contentRoot / "downloads", request.matches[1]); });
}
} // namespace Depot
