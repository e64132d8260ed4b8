// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/SystemBus.h"

#include <functional>

namespace Solvi
{
/** NetworkManager's word on whether the connection is metered: its property "Metered"
    (NMMetered), read when NetworkManager is there and watched through PropertiesChanged.
    1 (yes) and 3 (guessed yes) count as metered; 0 (unknown), 2 (no) and 4 (guessed no)
    do not, nor does a NetworkManager that is absent or leaves the bus.

    `onChange` runs on the bus thread with each new answer, the first one included. */
class MeteredConnection
{
public:
    MeteredConnection (SystemBus& bus, std::function<void (bool metered)> onChange);

    /** Stops listening; waits for the bus thread to do so. */
    ~MeteredConnection();

    /** Whether NetworkManager's value counts as metered. */
    static bool isMetered (unsigned int value) noexcept { return value == 1 || value == 3; }

private:
    class State;
    SystemBus& bus;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MeteredConnection)
};
} // namespace Solvi
