// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Solvi
{
/** libcurl's process-wide set-up, alive while anybody holds it: the first owner
    initialises the library, the last one to let go cleans it up. Its lock also
    serialises the creation of libcurl handles across threads.
*/
class CurlManager
{
public:
    /** The shared owner; creates the manager (and initialises libcurl) when none lives. */
    static std::shared_ptr<CurlManager> getInstance();

    ~CurlManager();

    /** Held while multi and easy handles are created. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    CurlManager();

    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (CurlManager)
};
} // namespace Solvi
