// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Keeps a second copy of the application from running for the same user: an
    exclusive lock on a file in the user's Solvi configuration folder, released by the
    kernel when the process ends, however it ends.

    A lock file that cannot be opened or locked counts as held by someone else: two
    copies managing the same content folders at once is the failure to avoid.
*/
class SingleInstanceLock
{
public:
    /** The lock on fileFor (name). */
    explicit SingleInstanceLock (const juce::String& name);

    /** The lock on `lockFile`, made (mode 0600) when it is not there. */
    explicit SingleInstanceLock (const juce::File& lockFile);
    ~SingleInstanceLock();

    /** Takes the lock without waiting; false when another process holds it. The file then
        holds `holder`, the name of the program that runs (see holderOf). */
    bool tryEnter (const juce::String& holder = {});

    /** Releases the lock if held; the file no longer names anyone. */
    void exit();

    /** The name the program that holds the lock on fileFor (name) gave; empty when it gave
        none, or nobody holds it. */
    static juce::String holderOf (const juce::String& name);

    bool isHeld() const noexcept { return fd >= 0; }

    /** The lock file for `name`. */
    static juce::File fileFor (const juce::String& name);

private:
    juce::File file;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (SingleInstanceLock)
};
} // namespace Solvi
