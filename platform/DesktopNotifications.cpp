// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifications.h"

#include <libnotify/notify.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Solvi
{
namespace
{
/** Every libnotify call runs on one thread that iterates a private GLib main context.
    The framework's own event loop is not a GLib one, and the D-Bus signal that reports a
    dismissed notification is delivered only to the context that was the thread's default
    when libnotify created its connection: this thread's. */
class NotificationThread
{
public:
    static NotificationThread& getInstance()
    {
        static NotificationThread instance;
        return instance;
    }

    NotificationThread()
        : context (g_main_context_new()),
          loop (g_main_loop_new (context, FALSE)),
          thread ([this] { run(); })
    {
    }

    ~NotificationThread()
    {
        // Quitting from inside the loop: a quit before the loop has begun would be lost.
        post ([this] { g_main_loop_quit (loop); });
        thread.join();
        g_main_loop_unref (loop);
        g_main_context_unref (context);
    }

    /** Runs `work` on the notification thread, in the order posted. The work itself is
        handed over under our own lock rather than through GLib, so that what it holds is
        seen whole on the other side by any checker of the memory model. */
    void post (std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> scope (queueLock);
            queue.push_back (std::move (work));
        }

        g_main_context_invoke_full (context, G_PRIORITY_DEFAULT, runNext, this, nullptr);
    }

    //==============================================================================
    void show (const std::string& applicationName, const std::string& title, const std::string& message)
    {
        if (! notify_is_initted() && ! notify_init (applicationName.c_str()))
            return;

        auto* notification = notify_notification_new (title.c_str(), message.c_str(), nullptr);
        g_signal_connect (notification, "closed", G_CALLBACK (onClosed), this);

        // No bus, no server, a rejected notification: nothing appears and nothing is said.
        GError* error = nullptr;
        if (! notify_notification_show (notification, &error))
        {
            g_clear_error (&error);
            g_signal_handlers_disconnect_by_data (notification, this);
            g_object_unref (notification);
            return;
        }

        gint id = 0;
        g_object_get (notification, "id", &id, nullptr);

        const std::lock_guard<std::mutex> scope (lock);
        shown.push_back ({ id, notification });
    }

    void hideAll()
    {
        decltype (shown) closing;

        {
            const std::lock_guard<std::mutex> scope (lock);
            std::swap (closing, shown);
        }

        for (const auto& item : closing)
        {
            g_signal_handlers_disconnect_by_data (item.notification, this);
            notify_notification_close (item.notification, nullptr);
            g_object_unref (item.notification);
        }

        if (notify_is_initted())
            notify_uninit();
    }

    juce::Array<int> getIds()
    {
        const std::lock_guard<std::mutex> scope (lock);
        juce::Array<int> ids;

        for (const auto& item : shown)
            ids.add (item.id);

        return ids;
    }

private:
    struct Shown
    {
        int id;
        NotifyNotification* notification;
    };

    void run()
    {
        g_main_context_push_thread_default (context);
        g_main_loop_run (loop);
        hideAll();
        g_main_context_pop_thread_default (context);
    }

    /** One call per post, so each runs the oldest work still waiting. */
    static gboolean runNext (gpointer self)
    {
        auto& owner = *static_cast<NotificationThread*> (self);
        std::function<void()> work;

        {
            const std::lock_guard<std::mutex> scope (owner.queueLock);
            if (owner.queue.empty())
                return G_SOURCE_REMOVE;

            work = std::move (owner.queue.front());
            owner.queue.pop_front();
        }

        work();
        return G_SOURCE_REMOVE;
    }

    /** The user or the server dismissed a notification: only its id leaves the list. */
    static void onClosed (NotifyNotification* notification, gpointer self)
    {
        auto& owner = *static_cast<NotificationThread*> (self);
        const std::lock_guard<std::mutex> scope (owner.lock);

        for (auto item = owner.shown.begin(); item != owner.shown.end(); ++item)
        {
            if (item->notification == notification)
            {
                g_signal_handlers_disconnect_by_data (notification, self);
                g_object_unref (notification);
                owner.shown.erase (item);
                return;
            }
        }
    }

    GMainContext* context;
    GMainLoop* loop;
    std::mutex lock, queueLock;
    std::vector<Shown> shown;
    std::deque<std::function<void()>> queue;
    std::thread thread;
};

// Long enough for the close requests to reach a responsive server; a server that hangs
// must not hold up the application's shutdown.
constexpr int hideTimeoutMs = 2000;
} // namespace

void showNotification (const juce::String& applicationName, const juce::String& title, const juce::String& message)
{
    auto& notifications = NotificationThread::getInstance();
    notifications.post ([&notifications, name = applicationName.toStdString(), summary = title.toStdString(),
                         body = message.toStdString()] { notifications.show (name, summary, body); });
}

void hideAllNotifications()
{
    auto& notifications = NotificationThread::getInstance();
    auto finished = std::make_shared<juce::WaitableEvent>();

    notifications.post ([&notifications, finished]
                        {
                            notifications.hideAll();
                            finished->signal();
                        });

    finished->wait (hideTimeoutMs);
}

juce::Array<int> getShownNotificationIds()
{
    return NotificationThread::getInstance().getIds();
}
} // namespace Solvi
