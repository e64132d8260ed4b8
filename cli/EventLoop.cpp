// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/EventLoop.h"

#include <juce_events/juce_events.h>

#include <csignal>

namespace juce
{
// The framework's own step of its message loop: one message, or none when nothing is
// pending. Its public loop runs until quit and cannot stop when our work is done.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace cli
{
namespace
{
volatile std::sig_atomic_t interrupted = 0;

void noteInterrupt (int)
{
    interrupted = 1;
}
} // namespace

void becomeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void catchInterrupts()
{
    // No SA_RESTART: a read waiting for a password returns, and the terminal's echo is
    // restored on the way out.
    struct sigaction action
    {
    };
    action.sa_handler = noteInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

bool wasInterrupted()
{
    return interrupted != 0;
}

bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs, bool interruptible)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!done())
    {
        if ((timeoutMs >= 0 && juce::Time::getMillisecondCounterHiRes() > deadline) ||
            (interruptible && wasInterrupted()))
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

bool runMessagesUntilSettled (const std::function<bool()>& settled, int timeoutMs, bool interruptible)
{
    // `settled` first: work that has ended has posted all it will post, so a message
    // queue found empty afterwards holds nothing of it.
    return runMessagesUntil ([&settled] { return settled() && !juce::dispatchNextMessageOnSystemQueue (true); },
                             timeoutMs, interruptible);
}
} // namespace cli
