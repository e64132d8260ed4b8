// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrokenReplies.h"
#include "Reply.h"
#include "RequestFaults.h"
#include "Routes.h"
#include "SafePath.h"
#include "TextHelpers.h"

#include <fstream>
#include <sstream>

namespace Depot
{
namespace
{
    // Splits the Cookie header at each semicolon and returns the value of the first part that
    // starts with the name and "=". A missing header or cookie gives an empty string, which the
    // callers hand to the session store like any other token.
    std::string cookieValue (const httplib::Request& request, const std::string& name)
    {
        // "Cookie: a=1; depot_session=abc; "
        std::istringstream cookies (request.get_header_value ("Cookie"));
        std::string part;
        while (std::getline (cookies, part, ';'))
        {
            // Every part after the first starts with the space that follows the semicolon, so "
            // depot_session=abc" has to be trimmed before it can match at position 0. A part of
            // nothing but spaces, as a trailing "; " leaves, is skipped because substr would throw
            // on npos.
            const auto start = part.find_first_not_of (' ');
            if (start == std::string::npos)
                continue;
            part = part.substr (start);
            // The "=" belongs to the compared prefix, so looking for "a" finds "a=1" but not
            // "ab=1".
            if (part.rfind (name + "=", 0) == 0)
                return part.substr (name.size() + 1);
        }
        return {};
    }

    // A file that cannot be opened gives an empty string, just as an empty file does; sendSignedIn
    // then leaves the real picture out and the sign-in still succeeds.
    std::string readFile (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // A form whose escapes do not decode is refused rather than read as something else.
    bool wellFormedForm (const httplib::Request& request)
    {
        // Only a POST whose content type starts with the form type is checked; the prefix test
        // also accepts a suffix such as "; charset=utf-8". The decoded text is thrown away, as the
        // handlers read their values through get_param_value.
        return request.method != "POST" || request.get_header_value ("Content-Type").rfind ("application/x-www-form-urlencoded", 0) != 0
               || decodeUrlPath (request.body).has_value();
    }

    // Both ways of signing in, by password and by session cookie, end here. The digest is the
    // client's "avatar" parameter; a client that sends none passes an empty string, which matches
    // no digest, so it gets the picture.
    void sendSignedIn (httplib::Response& response, ServerContext& context, const Account& account,
                       const std::string& avatarDigest)
    {
        nlohmann::json reply = { { "status", "success" }, { "message", "" } };
        reply["credentials_" + context.productWord + "_json"] = { { "username", account.email },
                                                                  { "firstname", account.firstName },
                                                                  { "fullname", account.fullName } };

        // The picture is sent only when the client's copy differs from ours.
        if (! account.avatarFile.empty())
            if (const auto file = resolveInside (context.accounts.folder(), account.avatarFile))
            {
                const auto bytes = readFile (*file);
                if (! bytes.empty() && md5Hex (bytes) != avatarDigest)
                    reply["avatar_png"] = base64Encode (bytes);

                // Test mode: the picture as a broken or unusual server writes it, every time.
                if (const auto& fault = currentFault(); fault && ! fault->avatar.empty())
                    reply["avatar_png"] = *brokenAvatar (fault->avatar, bytes);
            }

        sendJson (response, reply);
    }
} // namespace

// Goes from cookie to session to e-mail address to account. The session yields only the address,
// so the account is looked up afresh on each request, and a session whose account is no longer in
// the store counts as not signed in.
std::optional<Account> signedInAccount (const httplib::Request& request, ServerContext& context)
{
    const auto email = context.sessions.emailFor (cookieValue (request, sessionCookieName));
    if (! email)
        return std::nullopt;
    return context.accounts.find (*email);
}

void addAccountRoutes (httplib::Server& server, ServerContext& context)
{
    // One handler serves GET and POST. It holds the context by reference, as the other handlers
    // here do, so the context must outlive the server.
    auto login = [&context] (const httplib::Request& request, httplib::Response& response)
    {
        if (request.matches[1].str() != context.productWord)
            return sendError (response, 404, "Unknown product word.");
        if (! wellFormedForm (request))
            return sendError (response, 400, "Malformed form.");

        const auto username = request.get_param_value ("username");
        const auto password = request.get_param_value ("password");
        const auto avatar = request.get_param_value ("avatar");

        // No user name means that the client wants to go on with the session in its cookie. When a
        // name is given, the cookie is ignored and the password decides.
        if (username.empty())
        {
            const auto account = signedInAccount (request, context);
            if (! account)
                return sendJson (response, { { "status", "error" },
                                             { "message", "Your session has ended. Please sign in again." } });
            return sendSignedIn (response, context, *account, avatar);
        }

        // An unknown address, an empty password and a wrong one all get the same reply. The
        // account must be tested first, since the password check dereferences it.
        const auto account = context.accounts.find (username);
        if (! account || password.empty() || ! account->password.matches (password))
            return sendJson (response, { { "status", "error" },
                                         { "message", "Wrong e-mail address or password." } });

        // The session and its cookie get the same end time, so neither outlasts the other.
        const auto expires = std::time (nullptr) + SessionStore::lifetimeSeconds;
        // The session is kept under the stored spelling of the address, not the typed one, which
        // may differ in case.
        const auto token = context.sessions.create (account->email, expires);
        response.set_header ("Set-Cookie", std::string (sessionCookieName) + "=" + token + "; Expires="
                                               + httpDate (expires) + "; Path=/; Secure; HttpOnly; SameSite=Lax");
        sendSignedIn (response, context, *account, avatar);
    };
    // The slash at the end is required: "/login/abc/" captures "abc", while "/login/abc" does not
    // match.
    server.Get (R"(/login/([^/]+)/)", login);
    server.Post (R"(/login/([^/]+)/)", login);

    server.Get ("/logout/", [&context] (const httplib::Request& request, httplib::Response& response)
    {
        context.sessions.end (cookieValue (request, sessionCookieName));
        // A date in the past makes the client drop the cookie. Name and path must equal those set
        // at sign-in, or the old cookie would stay.
        response.set_header ("Set-Cookie", std::string (sessionCookieName)
                                               + "=deleted; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Path=/; Secure; HttpOnly");
        // Empty credentials: the client forgets the signed-in names along with the cookie.
        sendJson (response, { { "status", "success" },
                              { "credentials_" + context.productWord + "_json", nlohmann::json::object() } });
    });

    auto versionHistory = [&context] (const httplib::Request& request, httplib::Response& response)
    {
        if (! wellFormedForm (request))
            return sendError (response, 400, "Malformed form.");

        const auto family = request.get_param_value ("family");
        // The name becomes part of a file name, so it may hold neither a dot nor a slash:
        // "synth-2" passes, "../synth" and "Synth" are refused.
        const bool plainName = ! family.empty() && family.size() <= 64
                               && family.find_first_not_of ("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
        if (! plainName)
            return sendError (response, 400, "\"family\" must be a family name.");

        // With no file to show, the status is 404 but the body is still Markdown, so the client
        // has a text to display.
        const auto file = resolveInside (context.contentRoot / "version", family + ".md");
        if (! file)
        {
            response.status = 404;
            return sendBody (response, "text/markdown; charset=utf-8",
                             BodySource::fromText ("# Version History\n\nThere is no version history for this product yet.\n"));
        }
        if (auto body = BodySource::fromFile (*file))
            return sendBody (response, "text/markdown; charset=utf-8", std::move (*body));
        sendError (response, 500, "The version history cannot be read.");
    };
    server.Post ("/account/version/", versionHistory);
    server.Get ("/account/version/", versionHistory);
}
} // namespace Depot
