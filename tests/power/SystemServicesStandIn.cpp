// SPDX-License-Identifier: GPL-3.0-or-later
// logind and NetworkManager for the tests, on the bus of dbus-run-session: owns
// org.freedesktop.login1 and org.freedesktop.NetworkManager, records every inhibitor taken
// and released in a file, and on a test's call announces a sleep and a wake
// (PrepareForSleep) or a new metered flag (PropertiesChanged).
//
// usage: system_services_standin <record file> <seconds to live> <initial Metered value>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Plays both system services in one GLib main loop. main claims the two names on the session bus,
// and onBus registers an object for each interface described here, all with the same handler and
// the same Services struct. An Inhibit call gives the client one end of a pipe, and the hang-up on
// the other end later writes the release line. The test-only methods change the state and emit the
// matching signals. The order of the interfaces matters, because onBus pairs them with the paths
// by index.
const char* const introspection =
    "<node>"
    " <interface name='org.freedesktop.login1.Manager'>"
    "  <method name='Inhibit'>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='h' direction='out'/>"
    "  </method>"
    "  <signal name='PrepareForSleep'><arg type='b'/></signal>"
    " </interface>"
    " <interface name='org.freedesktop.NetworkManager'>"
    "  <property name='Metered' type='u' access='read'/>"
    " </interface>"
    " <interface name='org.solvi.test.SystemServices'>"
    "  <method name='Sleep'><arg type='b' direction='in'/></method>"
    "  <method name='SetMetered'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

const char* const logindPath = "/org/freedesktop/login1";
const char* const networkManagerPath = "/org/freedesktop/NetworkManager";
const char* const controlPath = "/org/solvi/test/SystemServices";

// Lives in main for the whole run and reaches the callbacks as their user data. They run on the
// one main loop, so it needs no lock.
struct Services
{
    FILE* record = nullptr;
    // g_variant_get writes to it through the format "u", which needs exactly 32 bits.
    guint32 metered = 0;
    GMainLoop* loop = nullptr;
    int namesOwned = 0;
};

void write (Services& services, const std::string& line)
{
    std::fprintf (services.record, "%s\n", line.c_str());
    // Flushed line by line, because the tests read the file while this process runs.
    std::fflush (services.record);
}

// Allocated for an Inhibit call and deleted by onReleased. why is a copy, since the text it comes
// from belongs to the D-Bus message.
struct Inhibitor
{
    Services* services;
    std::string why;
};

/** The client closed its end of the inhibitor: logind would release it now. */
gboolean onReleased (gint fd, GIOCondition, gpointer data)
{
    // Runs once for an inhibitor: it frees the struct and closes the read end, and G_SOURCE_REMOVE
    // drops the watch, so the closed descriptor is not polled again.
    auto* inhibitor = static_cast<Inhibitor*> (data);
    write (*inhibitor->services, "release\t" + inhibitor->why);
    close (fd);
    delete inhibitor;
    return G_SOURCE_REMOVE;
}

void inhibit (Services& services, GVariant* parameters, GDBusMethodInvocation* invocation)
{
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    // "&s" borrows the strings from parameters, so they need no freeing and last only as long as
    // it does.
    g_variant_get (parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    write (services, std::string ("inhibit\t") + what + "\t" + who + "\t" + why + "\t" + mode);

    int ends[2];
    if (pipe (ends) != 0)
    {
        g_dbus_method_invocation_return_dbus_error (invocation, "org.freedesktop.DBus.Error.Failed", "no pipe");
        return;
    }

    // Our end hears the hang-up once every copy of the client's end is closed.
    g_unix_fd_add (ends[0], (GIOCondition) (G_IO_HUP | G_IO_ERR), onReleased, new Inhibitor { &services, why });
    auto* descriptors = g_unix_fd_list_new();
    // The list duplicates the descriptor, so our own write end has to be closed next. Left open,
    // it would keep the hang-up from ever arriving.
    g_unix_fd_list_append (descriptors, ends[1], nullptr);
    close (ends[1]);
    // The 0 is an index into the descriptor list, not a descriptor number.
    g_dbus_method_invocation_return_value_with_unix_fd_list (invocation, g_variant_new ("(h)", 0), descriptors);
    g_object_unref (descriptors);
}

void onCall (GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto& services = *static_cast<Services*> (data);
    const auto is = [method] (const char* name) { return g_strcmp0 (method, name) == 0; };

    if (is ("Inhibit"))
    {
        // inhibit answers the call itself; going on to the end of this function would answer it
        // twice.
        inhibit (services, parameters, invocation);
        return;
    }

    if (is ("Sleep"))
    {
        // A gboolean, as the format "b" writes an int and not a C++ bool.
        gboolean starting = FALSE;
        g_variant_get (parameters, "(b)", &starting);
        // Recorded before the signal goes out, so a release the signal causes comes after "sleep"
        // in the file.
        write (services, starting ? "sleep" : "wake");
        g_dbus_connection_emit_signal (connection, nullptr, logindPath, "org.freedesktop.login1.Manager", "PrepareForSleep",
                                       g_variant_new ("(b)", starting), nullptr);
    }
    else if (is ("SetMetered"))
    {
        g_variant_get (parameters, "(u)", &services.metered);
        GVariantBuilder changed;
        g_variant_builder_init (&changed, G_VARIANT_TYPE ("a{sv}"));
        g_variant_builder_add (&changed, "{sv}", "Metered", g_variant_new_uint32 (services.metered));
        // The variant takes over the builder's contents, so nothing is left to clear. The nullptr
        // for "as" stands for an empty list of invalidated properties.
        g_dbus_connection_emit_signal (connection, nullptr, networkManagerPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                       g_variant_new ("(sa{sv}as)", "org.freedesktop.NetworkManager", &changed, nullptr), nullptr);
    }

    // Sleep and SetMetered end here with an empty reply, which the caller waits for.
    g_dbus_method_invocation_return_value (invocation, nullptr);
}

// Does not look at the property's name, because Metered is the only property the XML declares.
GVariant* onGetProperty (GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer data)
{
    return g_variant_new_uint32 (static_cast<Services*> (data)->metered);
}

void onBus (GDBusConnection* connection, const gchar*, gpointer data)
{
    static const GDBusInterfaceVTable vtable { onCall, onGetProperty, nullptr, {} };
    auto* node = g_dbus_node_info_new_for_xml (introspection, nullptr);
    const char* const paths[] = { logindPath, networkManagerPath, controlPath };

    // Entry i of the paths gets interface i of the XML: logind, NetworkManager, then the control
    // object.
    for (int i = 0; i < 3; ++i)
        g_dbus_connection_register_object (connection, paths[i], node->interfaces[i], &vtable, data, nullptr, nullptr);

    // The registrations hold their own references to the interfaces, so the node can go.
    g_dbus_node_info_unref (node);
}

void onName (GDBusConnection*, const gchar*, gpointer data)
{
    // Called for both names; the second makes it 2. Printing earlier would let a test start with
    // one service missing.
    if (++static_cast<Services*> (data)->namesOwned == 2)
    {
        std::printf ("ready\n");
        std::fflush (stdout);
    }
}

void onNameLost (GDBusConnection*, const gchar*, gpointer data)
{
    // Also called when a name cannot be had at all, so the process ends instead of waiting for
    // calls that cannot come.
    g_main_loop_quit (static_cast<Services*> (data)->loop);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: system_services_standin <record file> <seconds to live> <initial Metered value>\n");
        return 2;
    }

    Services services;
    // Append mode keeps the lines already in the file.
    services.record = std::fopen (argv[1], "a");
    services.metered = (guint32) std::atoi (argv[3]);
    services.loop = g_main_loop_new (nullptr, FALSE);

    if (services.record == nullptr)
        return 1;

    // The objects are registered once, with the first name; the second only adds its name.
    g_bus_own_name (G_BUS_TYPE_SESSION, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, onBus, onName, onNameLost, &services, nullptr);
    g_bus_own_name (G_BUS_TYPE_SESSION, "org.freedesktop.NetworkManager", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, onName, onNameLost,
                    &services, nullptr);
    // Ends the process by itself if nobody stops it sooner.
    g_timeout_add_seconds ((guint) std::atoi (argv[2]), [] (gpointer loop) { g_main_loop_quit (static_cast<GMainLoop*> (loop)); return G_SOURCE_REMOVE; },
                           services.loop);
    g_main_loop_run (services.loop);

    std::fclose (services.record);
    return 0;
}
