// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MeteredConnection.h"

#include <gio/gio.h>

#include <optional>

namespace Solvi
{
namespace
{
const char* const networkManager = "org.freedesktop.NetworkManager";
const char* const managerPath = "/org/freedesktop/NetworkManager";
constexpr int callTimeoutMs = 5000;
} // namespace

/** Everything here is touched on the bus thread only. */
class MeteredConnection::State
{
public:
    explicit State (std::function<void (bool)> change) : onChange (std::move (change)) {}

    // Subscribes before watching the name, so a change that comes right after the first read in
    // onAppeared is not missed. The watch reports the name's current owner or its absence, which
    // gives the first answer without a separate read here. Both registrations hold a raw `this`,
    // so stop() has to undo them while the State is still alive.
    void start (GDBusConnection* connection)
    {
        if (connection == nullptr)
        {
            // Without a bus nobody says the link is metered: downloads go on as usual.
            tell (false);
            return;
        }

        subscription = g_dbus_connection_signal_subscribe (connection, networkManager, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                                           managerPath, networkManager, G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, this, nullptr);
        watch = g_bus_watch_name_on_connection (connection, networkManager, G_BUS_NAME_WATCHER_FLAGS_NONE, onAppeared, onVanished, this, nullptr);
    }

    // An id of 0 means never registered, as when start() had no connection, so stopping then does
    // nothing.
    void stop (GDBusConnection* connection)
    {
        if (connection != nullptr && subscription != 0)
            g_dbus_connection_signal_unsubscribe (connection, subscription);
        if (watch != 0)
            g_bus_unwatch_name (watch);
        subscription = watch = 0;
    }

private:
    void tell (bool metered)
    {
        // `told` is empty until the first answer, and an empty optional equals neither bool, so
        // even a first false is passed on. Afterwards only changes are: values 1, 3, 2 in turn
        // call onChange with true, not at all, then with false.
        if (told == metered)
            return;
        told = metered;
        if (onChange)
            onChange (metered);
    }

    static void onAppeared (GDBusConnection* connection, const gchar*, const gchar*, gpointer self)
    {
        auto& state = *static_cast<State*> (self);
        // Blocks the bus thread for up to 5000 ms; an error or timeout gives null and counts as
        // not metered.
        auto* reply = g_dbus_connection_call_sync (connection, networkManager, managerPath, "org.freedesktop.DBus.Properties", "Get",
                                                   g_variant_new ("(ss)", networkManager, "Metered"), G_VARIANT_TYPE ("(v)"),
                                                   G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
        if (reply == nullptr)
        {
            state.tell (false);
            return;
        }

        GVariant* value = nullptr;
        g_variant_get (reply, "(v)", &value);
        // The type is checked first because g_variant_get_uint32 may only be used on a uint32.
        state.tell (g_variant_is_of_type (value, G_VARIANT_TYPE_UINT32) && isMetered (g_variant_get_uint32 (value)));
        g_variant_unref (value);
        g_variant_unref (reply);
    }

    static void onVanished (GDBusConnection*, const gchar*, gpointer self)
    {
        static_cast<State*> (self)->tell (false);
    }

    static void onPropertiesChanged (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer self)
    {
        if (! g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(sa{sv}as)")))
            return;

        GVariant* changed = nullptr;
        // "&s" would only borrow the string and null skips it; "@a{sv}" hands over a reference,
        // released below.
        g_variant_get (parameters, "(&s@a{sv}@as)", nullptr, &changed, nullptr);
        guint32 metered = 0;
        // A signal about other properties has no "Metered" entry and leaves the last answer
        // standing.
        if (g_variant_lookup (changed, "Metered", "u", &metered))
            static_cast<State*> (self)->tell (isMetered (metered));
        g_variant_unref (changed);
    }

    const std::function<void (bool)> onChange;
    std::optional<bool> told;
    guint subscription = 0, watch = 0;
};

//==============================================================================
MeteredConnection::MeteredConnection (SystemBus& b, std::function<void (bool)> onChange)
    : bus (b), state (std::make_shared<State> (std::move (onChange)))
{
    // The lambda's own shared_ptr keeps the State alive until the posted call has run.
    bus.post ([state = state] (GDBusConnection* connection) { state->start (connection); });
}

MeteredConnection::~MeteredConnection()
{
    bus.post ([state = state] (GDBusConnection* connection) { state->stop (connection); });
    // Twice the call timeout, 10000 ms, leaves room for a property read already blocking the bus
    // thread before stop() gets its turn.
    bus.flush (callTimeoutMs * 2);
}
} // namespace Solvi
