// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Earlier versions kept session and cache files in a sub-folder with a 32-character
    name inside the application data folder. Copies every file of such folders to the
    same relative place in `appDataFolder` unless the copy there is as new or newer.
    The old folders stay. Each decision is logged. */
void migrateUserContent (const juce::File& appDataFolder);
} // namespace Solvi
