// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** A name that exists for one user exactly as long as the process holding it: an exclusive
    `flock` on the file of that name in the user's runtime folder (Paths::runtimeFolder).
    Plug-ins and installers test for "Solvi_Depot_Mutex" to learn whether the application
    runs for their user. The kernel drops the lock when the process ends, however it ends.

    A name machine-wide (an abstract socket) would be one for every user of a workstation:
    one user's running copy would read as running to all, and anyone could take the name
    first. The runtime folder is the user's alone.
*/
class ProcessMutex
{
public:
    /** Holds `name` for the rest of the process life; false when another process holds it
        or its file cannot be made. The lock is deliberately never released. */
    static bool holdForProcessLife (const juce::String& name);

    /** True when some process of this user holds `name`. */
    static bool isHeld (const juce::String& name);

    /** The file whose lock stands for `name`. */
    static juce::File fileFor (const juce::String& name);
};
} // namespace Solvi
