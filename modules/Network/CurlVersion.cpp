// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/CurlVersion.h"

#include <curl/curl.h>

namespace Solvi
{
// Asks the linked libcurl for its version at run time and falls back to "curl unknown" without an
// answer.
juce::String curlVersionString()
{
    const auto* info = curl_version_info (CURLVERSION_NOW);
    const auto version = juce::String (info != nullptr ? info->version : "unknown");
    return "curl " + version.replace ("-DEV", "");
}
} // namespace Solvi
