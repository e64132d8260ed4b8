// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ServerContext.h"

#include <httplib.h>

namespace Depot
{
/** Counts every request and, in test mode, picks its fault rule before routing. */
void installRequestHook (httplib::Server& server, ServerContext& context);

/** The /__test__/ endpoints: fault rules, deterministic blobs, redirect chains, echo and
    statistics. Registered only in test mode, and they answer loopback clients only. */
void addTestControls (httplib::Server& server, ServerContext& context);
} // namespace Depot
