// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/TlsVerification.h"

#include <cstdlib>

namespace Solvi
{
CURLcode applyTlsVerification (CURL* easy)
{
    if (auto code = curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "https"))
        return code;

    if (auto code = curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"))
        return code;

    if (auto code = curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L))
        return code;

    if (auto code = curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L))
        return code;

    const auto* extraCa = std::getenv ("SOLVI_DEPOT_CA");

    if (extraCa == nullptr || *extraCa == 0)
        return CURLE_OK;

    // The extra file takes the place of the default bundle; the system's certificates
    // stay trusted through the hashed certificate folder.
    if (auto code = curl_easy_setopt (easy, CURLOPT_CAINFO, extraCa))
        return code;

    if (const auto* info = curl_version_info (CURLVERSION_NOW); info != nullptr && info->capath != nullptr)
        return curl_easy_setopt (easy, CURLOPT_CAPATH, info->capath);

    return curl_easy_setopt (easy, CURLOPT_CAPATH, "/etc/ssl/certs");
}
} // namespace Solvi
