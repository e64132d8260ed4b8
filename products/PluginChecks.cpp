// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/PluginChecks.h"

#include <atomic>
#include <thread>

namespace
{
const juce::String answerEvent ("com.solvi.depot.is_running_yes");
constexpr double answerWindowMs = 150.0;
constexpr int answerPollMs = 50;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Asks and waits up to 150 ms. An answer counts only when it arrived within that window
    by the clock: a busy machine may oversleep the polls, and a late answer must not pass
    for a running plug-in. The arrival time is shared with the receiver, so an answer that
    comes after the call has returned changes nothing. */
bool askIsRunning (Solvi::GlobalNotifications& notifications, const juce::String& family)
{
    jassert (! juce::MessageManager::getInstance()->isThisTheMessageThread());

    auto answeredAt = std::make_shared<std::atomic<double>> (0.0);
    notifications.listen (answerEvent, [answeredAt] { *answeredAt = now(); });
    notifications.send ("com.solvi." + family.toLowerCase() + ".ask_is_running");

    const auto deadline = now() + answerWindowMs;
    const auto answered = [&answeredAt, deadline]
    {
        const auto at = answeredAt->load();
        return at > 0.0 && at <= deadline;
    };

    while (! answered() && now() < deadline)
        juce::Thread::sleep (juce::jlimit (1, answerPollMs, (int) (deadline - now())));

    notifications.unlisten (answerEvent);
    return answered();
}
} // namespace

bool PluginChecks::isPluginRunning (const juce::String& family)
{
    return askIsRunning (*notifications, family);
}

// The checking threads hold the event service, not this object, so that checks
// destroyed meanwhile are never touched; their callbacks go to the message thread.
// Plain detached threads: a thread of the framework's launch() deletes itself when it
// ends, and may do so while its starter is still releasing the thread's own lock.
void PluginChecks::isPluginRunning (const juce::String& family, std::function<void (bool)> callback)
{
    std::thread ([events = notifications, family, callback = std::move (callback)]
                 {
                     const auto running = askIsRunning (*events, family);
                     juce::MessageManager::callAsync ([callback, running] { callback (running); });
                 })
        .detach();
}

void PluginChecks::isAnyPluginRunning (const juce::StringArray& families, std::function<void (const juce::String&, bool)> callback)
{
    std::thread ([events = notifications, names = families, callback = std::move (callback)]
                 {
                     for (const auto& family : names)
                         if (askIsRunning (*events, family))
                         {
                             juce::MessageManager::callAsync ([callback, family] { callback (family, true); });
                             return;
                         }

                     juce::MessageManager::callAsync ([callback] { callback ({}, false); });
                 })
        .detach();
}

void PluginChecks::announceNewContent (const juce::String& family)
{
    notifications->send ("com.solvi." + family.toLowerCase() + ".new_content");
}
