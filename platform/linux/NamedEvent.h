// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Solvi
{
/** A manual-reset event that the processes of one user open by name: the object
    "/Global.<uid>.<name>" in POSIX shared memory, mode 0600, holding two 32-bit words,
    the state (0 or 1) at offset 0 and a generation counter at offset 4. Setting it
    stores state 1, advances the generation and wakes every waiter on the generation word
    with a futex; resetting stores state 0. Plug-ins take part by mapping the same object.

    An object that belongs to another user, that others may open, or whose size is not
    the two words is refused: another user could fake or silence the event, and a mapping
    past the end of a shortened object ends the process with SIGBUS.
*/
class NamedEvent
{
public:
    enum class WaitResult
    {
        signalled,
        stopped,
        failed
    };

    /** Opens the event, creating it (not set) when no process has yet. */
    explicit NamedEvent (const juce::String& name);
    ~NamedEvent();

    /** False when the shared object could not be opened or mapped, or was refused. */
    bool isValid() const noexcept { return shared != nullptr; }

    /** The number of times the event has been set since it was created. */
    juce::uint32 getGeneration() const noexcept;

    /** True between a set and the following reset. */
    bool isSet() const noexcept;

    //==============================================================================
    void set() noexcept;
    void reset() noexcept;

    /** Blocks until the event has been set after the generation `since`, or until
        `shouldStop` returns true; that is asked at least every `sliceMs`.

        Only a new set counts, not a state that is still set: a process that dies in the
        middle of a pulse leaves the shared state set, which must not look like a signal
        to every later waiter. */
    WaitResult wait (juce::uint32 since, const std::function<bool()>& shouldStop, int sliceMs = 50) const;

    /** The shared-memory object's name for an event name, for the calling user. */
    static juce::String objectName (const juce::String& name);

    /** Removes the shared object; processes that have it open keep using it. */
    static void removeObject (const juce::String& name);

private:
    struct Shared;
    Shared* shared = nullptr;

    JUCE_DECLARE_NON_COPYABLE (NamedEvent)
};
} // namespace Solvi
