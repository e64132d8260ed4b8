// SPDX-License-Identifier: GPL-3.0-or-later
// A notification server for the tests: owns org.freedesktop.Notifications on the session
// bus, records every call in a file, and dismisses a notification when told to, as a
// user clicking it away would.
//
// usage: notification_server_standin <record file> <seconds to live>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// Answers notification calls from a GLib main loop, with one Server object handed to the callbacks
// as their user data. onBus() registers the interfaces described here as soon as the connection
// exists, before the name is requested, so no caller can find the name without its methods.
// onName() then reports readiness on standard output, and onCall() records and answers what comes
// in. The loop ends when the time to live is over or the name is lost. The argument types in this
// XML must agree with the format strings in onCall().
const char* const introspection =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='Notify'>"
    "   <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "   <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
    "  </method>"
    "  <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "  <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "  <method name='GetServerInformation'>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "  </method>"
    "  <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "  <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    " </interface>"
    " <interface name='org.solvi.test.NotificationServer'>"
    "  <method name='Dismiss'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

const char* const objectPath = "/org/freedesktop/Notifications";

// Lives on main()'s stack, which outlasts the loop and so every callback that is given its
// address.
struct Server
{
    FILE* record = nullptr;
    // Raised before use, so the first id is 1; 0 must not be handed out, because in Notify it
    // means that nothing is replaced.
    guint32 lastId = 0;
    GMainLoop* loop = nullptr;
};

void emitClosed (GDBusConnection* connection, guint32 id, guint32 reason)
{
    g_dbus_connection_emit_signal (connection, nullptr, objectPath, "org.freedesktop.Notifications",
                                   "NotificationClosed", g_variant_new ("(uu)", id, reason), nullptr);
}

void onCall (GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto& server = *static_cast<Server*> (data);
    // The interface name is ignored, which works because no method name occurs in both interfaces.
    const auto is = [method] (const char* name) { return g_strcmp0 (method, name) == 0; };

    if (is ("Notify"))
    {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        // The strings are borrowed from parameters and must not be freed; the null pointers skip
        // the actions, the hints and the timeout.
        g_variant_get (parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);

        // A replacement keeps its id and leaves the counter alone: after ids 1 and 2, replacing 1
        // answers 1 again, and the next new notification gets 3.
        const auto id = replaces != 0 ? replaces : ++server.lastId;
        std::fprintf (server.record, "notify\t%s\t%s\t%s\t%u\n", app, summary, body, id);
        // Flushed before the reply, so a client that has its answer can already find the line in
        // the file.
        std::fflush (server.record);
        g_dbus_method_invocation_return_value (invocation, g_variant_new ("(u)", id));
    }
    else if (is ("CloseNotification") || is ("Dismiss"))
    {
        guint32 id = 0;
        g_variant_get (parameters, "(u)", &id);
        std::fprintf (server.record, "%s\t%u\n", is ("Dismiss") ? "dismiss" : "close", id);
        std::fflush (server.record);
        // The reason tells the client who closed it: 2 is a dismissal by the user, 3 a
        // CloseNotification call.
        emitClosed (connection, id, is ("Dismiss") ? 2 : 3);
        g_dbus_method_invocation_return_value (invocation, nullptr);
    }
    else if (is ("GetCapabilities"))
    {
        const gchar* capabilities[] = { "body", nullptr };
        g_dbus_method_invocation_return_value (invocation, g_variant_new ("(^as)", capabilities));
    }
    else
    {
        // GDBus rejects methods that the introspection data does not declare, so only
        // GetServerInformation gets here, and the four strings match its four results.
        g_dbus_method_invocation_return_value (invocation, g_variant_new ("(ssss)", "stand-in", "Solvi", "1", "1.2"));
    }
}

void onBus (GDBusConnection* connection, const gchar*, gpointer data)
{
    // The getter and setter stay null because neither interface declares properties.
    static const GDBusInterfaceVTable vtable { onCall, nullptr, nullptr, {} };
    auto* node = g_dbus_node_info_new_for_xml (introspection, nullptr);

    for (auto** interface = node->interfaces; *interface != nullptr; ++interface)
        g_dbus_connection_register_object (connection, objectPath, *interface, &vtable, data, nullptr, nullptr);

    // Each registration holds its own reference to its interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref (node);
}

void onName (GDBusConnection*, const gchar*, gpointer)
{
    std::printf ("ready\n");
    // Standard output is fully buffered when it is not a terminal; without the flush the waiting
    // test would not see the line.
    std::fflush (stdout);
}

void onNameLost (GDBusConnection*, const gchar*, gpointer data)
{
    // GLib also calls this when the bus cannot be reached or the name already has an owner, so the
    // process ends instead of idling until its time is up.
    g_main_loop_quit (static_cast<Server*> (data)->loop);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: notification_server_standin <record file> <seconds to live>\n");
        return 2;
    }

    Server server;
    server.record = std::fopen (argv[1], "a");
    server.loop = g_main_loop_new (nullptr, FALSE);

    // Checked before the name is requested, so onCall() can rely on an open record.
    if (server.record == nullptr)
        return 1;

    g_bus_own_name (G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                    onBus, onName, onNameLost, &server, nullptr);
    // Bounds the life of the process even if nobody stops it. Text that is not a number becomes 0
    // and ends the loop almost at once.
    g_timeout_add_seconds ((guint) std::atoi (argv[2]), [] (gpointer loop) { g_main_loop_quit (static_cast<GMainLoop*> (loop)); return G_SOURCE_REMOVE; },
                           server.loop);
    g_main_loop_run (server.loop);

    std::fclose (server.record);
    return 0;
}
