// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <curl/curl.h>

namespace Solvi
{
/** Every request verifies its peer: the certificate chain against the system's trust
    store plus the PEM file named by SOLVI_DEPOT_CA (the local reference server's CA),
    and the host name against the certificate. A verified peer is only worth something on
    TLS, so https is the one protocol allowed, for the request and for every redirect.
    There is no switch to turn this off. Returns the first option that failed, or
    CURLE_OK. */
CURLcode applyTlsVerification (CURL* easy);
} // namespace Solvi
