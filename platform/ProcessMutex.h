// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** A name that exists machine-wide exactly as long as the process holding it: an
    abstract Unix socket bound under that name. Plug-ins test for "Solvi_Depot_Mutex"
    to learn whether the application runs. The kernel removes the name when the process
    ends, however it ends.
*/
class ProcessMutex
{
public:
    /** Binds `name` for the rest of the process life; false when another process holds it
        or sockets are unavailable. The socket is deliberately never closed. */
    static bool holdForProcessLife (const juce::String& name);

    /** True when some process holds `name`. */
    static bool isHeld (const juce::String& name);
};
} // namespace Solvi
