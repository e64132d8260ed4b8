// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The content server's base address: SOLVI_DEPOT_SERVER when set, else the address
    built in. Never ends with "/". */
juce::String contentServerUrl();

/** The account server's address (version history): SOLVI_DEPOT_ACCOUNT_SERVER when set,
    else the address built in. Never ends with "/". */
juce::String accountServerUrl();

/** The platform word of catalog and file-list requests. */
inline constexpr const char* platformWord = "linux";
} // namespace Solvi
