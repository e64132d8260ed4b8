// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/ServerAddresses.h"

namespace Solvi
{
namespace
{
    // An empty variable counts as unset. All trailing slashes are cut from either source, so
    // "host//" becomes "host", and a caller can append a path that begins with "/" without
    // doubling it.
    juce::String fromEnvironment (const char* name, const char* builtIn)
    {
        const auto* value = std::getenv (name);
        const auto address = juce::String (value != nullptr && *value != 0 ? value : builtIn);
        return address.trimCharactersAtEnd ("/");
    }
} // namespace

juce::String contentServerUrl()
{
    return fromEnvironment ("SOLVI_DEPOT_SERVER", SOLVI_DEFAULT_CONTENT_SERVER);
}

juce::String accountServerUrl()
{
    return fromEnvironment ("SOLVI_DEPOT_ACCOUNT_SERVER", SOLVI_DEFAULT_ACCOUNT_SERVER);
}
} // namespace Solvi
