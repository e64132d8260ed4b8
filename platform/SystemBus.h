// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

typedef struct _GDBusConnection GDBusConnection;

namespace Solvi
{
/** The D-Bus system bus on a thread of its own, where the clients of logind and
    NetworkManager make their calls and receive their signals. The framework's event loop
    is not a GLib one: every call and every signal handler runs on this thread, which
    iterates a private GLib main context.

    The variable `addressVariable` names another bus to use (a test's private one). Where
    no bus answers, the connection is null and `getProblem` says why; the clients then do
    nothing. */
class SystemBus
{
public:
    static constexpr const char* addressVariable = "SOLVI_DEPOT_SYSTEM_BUS_ADDRESS";

    SystemBus();
    ~SystemBus();

    /** Runs `work` on the bus thread with the connection (null without a bus), in the
        order posted. Any thread. */
    void post (std::function<void (GDBusConnection*)> work);

    /** Why there is no connection, once the connection has been tried; empty while there
        is one. Any thread. */
    juce::String getProblem() const;

    /** Waits until everything posted before has run; false when it took longer than
        `timeoutMs`. Any thread but the bus thread. */
    bool flush (int timeoutMs);

private:
    class Thread;
    std::unique_ptr<Thread> thread;

    JUCE_DECLARE_NON_COPYABLE (SystemBus)
};
} // namespace Solvi
