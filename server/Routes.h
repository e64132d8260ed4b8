// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ServerContext.h"

#include <httplib.h>

#include <optional>

namespace Depot
{
/** Sign-in, sign-out and the version history (the account server's one request). */
void addAccountRoutes (httplib::Server& server, ServerContext& context);

/** Owned products, file lists, download addresses, the update check and crash uploads. */
void addContentRoutes (httplib::Server& server, ServerContext& context);

/** Content files, images and downloads from the content root. */
void addStaticFiles (httplib::Server& server, ServerContext& context);

/** The account of the session named by the request's cookie, if it is live. */
std::optional<Account> signedInAccount (const httplib::Request& request, ServerContext& context);

/** The name of the session cookie. */
inline constexpr const char* sessionCookieName = "depot_session";
} // namespace Depot
