// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SleepInhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <unistd.h>

namespace Solvi
{
namespace
{
const char* const logind = "org.freedesktop.login1";
const char* const managerPath = "/org/freedesktop/login1";
const char* const managerInterface = "org.freedesktop.login1.Manager";

// A logind that does not answer must not hold up the bus thread for long: the other
// clients' signals wait behind it.
constexpr int callTimeoutMs = 5000;
} // namespace

/** Everything here is touched on the bus thread only. */
class SleepInhibitor::State
{
public:
    State (juce::String w, std::function<void (bool)> sleep, std::function<void (const juce::String&)> problem)
        : who (std::move (w)), onSleep (std::move (sleep)), onProblem (std::move (problem))
    {
    }

    void start (GDBusConnection* connection, const juce::String& busProblem)
    {
        if (connection == nullptr)
        {
            tellProblem (busProblem);
            return;
        }

        subscription = g_dbus_connection_signal_subscribe (connection, logind, managerInterface, "PrepareForSleep", managerPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
    }

    void stop (GDBusConnection* connection)
    {
        if (connection != nullptr && subscription != 0)
            g_dbus_connection_signal_unsubscribe (connection, subscription);
        subscription = 0;
        release();
    }

    void setReason (GDBusConnection* connection, const juce::String& why)
    {
        reason = why;
        apply (connection);
    }

private:
    void apply (GDBusConnection* connection)
    {
        if (reason.isEmpty() || sleeping || connection == nullptr)
        {
            release();
            return;
        }

        // The new inhibitor first, then the old one goes.
        const auto taken = inhibit (connection);
        if (taken >= 0)
        {
            release();
            descriptor = taken;
        }
    }

    int inhibit (GDBusConnection* connection)
    {
        GError* error = nullptr;
        GUnixFDList* descriptors = nullptr;
        auto* reply = g_dbus_connection_call_with_unix_fd_list_sync (
            connection, logind, managerPath, managerInterface, "Inhibit",
            g_variant_new ("(ssss)", "sleep", who.toRawUTF8(), reason.toRawUTF8(), "delay"), G_VARIANT_TYPE ("(h)"),
            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &descriptors, nullptr, &error);

        int taken = -1;
        if (reply != nullptr)
        {
            gint32 index = -1;
            g_variant_get (reply, "(h)", &index);
            if (descriptors != nullptr)
                taken = g_unix_fd_list_get (descriptors, index, &error);
            g_variant_unref (reply);
        }

        if (taken < 0)
            tellProblem (juce::String ("logind gave no sleep inhibitor: ") + (error != nullptr ? error->message : "no descriptor in its answer"));

        g_clear_error (&error);
        if (descriptors != nullptr)
            g_object_unref (descriptors);
        return taken;
    }

    void release()
    {
        if (descriptor >= 0)
            ::close (descriptor);
        descriptor = -1;
    }

    void tellProblem (const juce::String& problem)
    {
        // Once: a machine without logind would otherwise say so at every queue change.
        if (! problemTold && onProblem)
            onProblem (problem);
        problemTold = true;
    }

    static void onSignal (GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self)
    {
        if (! g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(b)")))
            return;

        auto& state = *static_cast<State*> (self);
        gboolean starting = FALSE;
        g_variant_get (parameters, "(b)", &starting);
        state.sleeping = starting != FALSE;

        // Before the sleep the descriptor goes at once: logind then waits no longer than the
        // work that has to happen first. After the wake it is taken again.
        if (state.onSleep)
            state.onSleep (state.sleeping);
        state.apply (connection);
    }

    const juce::String who;
    const std::function<void (bool)> onSleep;
    const std::function<void (const juce::String&)> onProblem;
    juce::String reason;
    int descriptor = -1;
    guint subscription = 0;
    bool sleeping = false, problemTold = false;
};

//==============================================================================
SleepInhibitor::SleepInhibitor (SystemBus& b, juce::String who, std::function<void (bool)> onSleep,
                                std::function<void (const juce::String&)> onProblem)
    : bus (b), state (std::make_shared<State> (std::move (who), std::move (onSleep), std::move (onProblem)))
{
    bus.post ([state = state, &owner = bus] (GDBusConnection* connection) { state->start (connection, owner.getProblem()); });
}

SleepInhibitor::~SleepInhibitor()
{
    bus.post ([state = state] (GDBusConnection* connection) { state->stop (connection); });
    // The signal handler holds the state by its address: it must be unsubscribed before the
    // state can go. The bus keeps its own reference until the work has run.
    bus.flush (callTimeoutMs * 2);
}

void SleepInhibitor::setReason (const juce::String& why)
{
    bus.post ([state = state, why] (GDBusConnection* connection) { state->setReason (connection, why); });
}
} // namespace Solvi
