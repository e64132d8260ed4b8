// SPDX-License-Identifier: GPL-3.0-or-later
// Asking plug-ins open in a host program whether they run, before an installer replaces
// them or their content moves: a question event per family, one answer event for all.
#include "products/ProductManager.h"

#include <atomic>

namespace
{
const juce::String answerEvent ("com.solvi.depot.is_running_yes");
constexpr int answerPolls = 3;
constexpr int answerPollMs = 50;

/** Asks and waits up to 150 ms. The flag is shared with the receiver, so an answer that
    arrives after the wait changes nothing. */
bool askIsRunning (Solvi::GlobalNotifications& notifications, const juce::String& family)
{
    jassert (! juce::MessageManager::getInstance()->isThisTheMessageThread());

    auto answered = std::make_shared<std::atomic<bool>> (false);
    notifications.listen (answerEvent, [answered] { *answered = true; });
    notifications.send ("com.solvi." + family.toLowerCase() + ".ask_is_running");

    for (int i = 0; i < answerPolls && ! *answered; ++i)
        juce::Thread::sleep (answerPollMs);

    notifications.unlisten (answerEvent);
    return *answered;
}
} // namespace

bool ProductManager::isPluginRunning (const juce::String& family)
{
    return askIsRunning (*notifications, family);
}

// The checking threads hold the event service, not the manager, so that a manager
// destroyed meanwhile is never touched; their callbacks go to the message thread.
void ProductManager::isPluginRunning (const juce::String& family, std::function<void (bool)> callback)
{
    juce::Thread::launch ([events = notifications, family, callback = std::move (callback)]
                          {
                              const auto running = askIsRunning (*events, family);
                              juce::MessageManager::callAsync ([callback, running] { callback (running); });
                          });
}

void ProductManager::isAnyPluginRunning (std::function<void (const juce::String&, bool)> callback)
{
    juce::Thread::launch ([events = notifications, names = families, callback = std::move (callback)]
                          {
                              for (const auto& family : names)
                                  if (askIsRunning (*events, family))
                                  {
                                      juce::MessageManager::callAsync ([callback, family] { callback (family, true); });
                                      return;
                                  }

                              juce::MessageManager::callAsync ([callback] { callback ({}, false); });
                          });
}
