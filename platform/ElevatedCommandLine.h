// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Solvi
{
/** The elevated half of an elevated file operation: the application started as
    `<executable> --elevatedfilecopy <script>` by the elevation program.

    Returns nothing when the arguments hold no "--elevatedfilecopy"; otherwise the exit
    code the process must end with: the script's own (run with /bin/sh), 1 when it could
    not be started or was killed, 0 when the script does not exist. */
std::optional<int> runElevatedCommandLine (const juce::StringArray& arguments);
} // namespace Solvi
