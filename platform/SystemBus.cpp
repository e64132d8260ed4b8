// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemBus.h"

#include <gio/gio.h>

#include <deque>
#include <mutex>
#include <thread>

namespace Solvi
{
// Owns a thread that connects to the bus and then iterates a private GLib main context until the
// destructor ends it. Callers put work in a mutex-guarded queue and wake the context, and the bus
// thread takes the items out oldest first and hands each the connection, which may be null.
// SystemBus forwards to this class, and its flush() posts a marker and waits for its turn. The
// connection is made before the loop starts, so work posted early waits for it.
class SystemBus::Thread
{
public:
    Thread()
        : context (g_main_context_new()),
          loop (g_main_loop_new (context, FALSE)),
          thread ([this] { run(); })
    {
    }

    ~Thread()
    {
        // Quitting from inside the loop: a quit before the loop has begun would be lost.
        post ([this] (GDBusConnection*) { g_main_loop_quit (loop); });
        // run() uses the context and the loop until it returns, so they are released after the
        // join.
        thread.join();
        g_main_loop_unref (loop);
        g_main_context_unref (context);
    }

    void post (std::function<void (GDBusConnection*)> work)
    {
        {
            const std::lock_guard<std::mutex> scope (queueLock);
            queue.push_back (std::move (work));
        }

        // Called on the bus thread while its loop runs, this runs the oldest waiting work at once,
        // inside the post.
        g_main_context_invoke_full (context, G_PRIORITY_DEFAULT, runNext, this, nullptr);
    }

    juce::String getProblem() const
    {
        // Also empty while connect() is still trying; posted work sees the settled answer.
        const std::lock_guard<std::mutex> scope (queueLock);
        return problem;
    }

private:
    void run()
    {
        // GDBus delivers signals to the context that was the thread's default when the client
        // subscribed, so this comes before any work runs.
        g_main_context_push_thread_default (context);
        connect();
        g_main_loop_run (loop);

        // Closing the connection first: what the clients hold on it (an inhibitor's
        // descriptor, their subscriptions) ends with it.
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }

        while (g_main_context_iteration (context, FALSE))
        {
        }
        g_main_context_pop_thread_default (context);
    }

    /** A connection of our own rather than GLib's shared one: that one ends the whole
        process when the bus goes away. */
    void connect()
    {
        GError* error = nullptr;
        const auto* chosen = g_getenv (addressVariable);
        // An empty variable counts as unset. The g_strdup gives both branches a string that g_free
        // can release.
        auto* address = chosen != nullptr && *chosen != 0 ? g_strdup (chosen) : g_dbus_address_get_for_bus_sync (G_BUS_TYPE_SYSTEM, nullptr, &error);

        if (address != nullptr)
            connection = g_dbus_connection_new_for_address_sync (address,
                                                                 (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                                                         | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                                 nullptr, nullptr, &error);

        const std::lock_guard<std::mutex> scope (queueLock);
        if (connection == nullptr)
            problem = juce::String ("no system bus at ") + (address != nullptr ? address : "its address") + ": "
                      + (error != nullptr ? error->message : "unknown error");
        g_free (address);
        g_clear_error (&error);
    }

    /** One call per post, so each runs the oldest work still waiting. */
    static gboolean runNext (gpointer self)
    {
        auto& owner = *static_cast<Thread*> (self);
        std::function<void (GDBusConnection*)> work;

        {
            const std::lock_guard<std::mutex> scope (owner.queueLock);
            if (owner.queue.empty())
                return G_SOURCE_REMOVE;

            work = std::move (owner.queue.front());
            owner.queue.pop_front();
        }

        // Run with the lock released, so that the work may itself call post or getProblem.
        work (owner.connection);
        return G_SOURCE_REMOVE;
    }

    GMainContext* context;
    GMainLoop* loop;
    GDBusConnection* connection = nullptr;
    mutable std::mutex queueLock;
    juce::String problem;
    std::deque<std::function<void (GDBusConnection*)>> queue;
    // Declared last: the thread starts in its initialiser and needs the members above to exist
    // already.
    std::thread thread;
};

SystemBus::SystemBus() : thread (std::make_unique<Thread>()) {}

// Defined here, where Thread is a complete type that unique_ptr can delete.
SystemBus::~SystemBus() = default;

void SystemBus::post (std::function<void (GDBusConnection*)> work)
{
    thread->post (std::move (work));
}

juce::String SystemBus::getProblem() const
{
    return thread->getProblem();
}

bool SystemBus::flush (int timeoutMs)
{
    // Shared, because after a timeout the posted work can still run and signal the event.
    auto done = std::make_shared<juce::WaitableEvent>();
    post ([done] (GDBusConnection*) { done->signal(); });
    return done->wait (timeoutMs);
}
} // namespace Solvi
