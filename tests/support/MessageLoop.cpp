// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace juce
{
// The framework's own step of its message loop: one message, or none when nothing is
// pending. Its public loops are either modal or run once per process.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace Solvi::test
{
namespace
{
    /** The test's main thread is the message thread from the start: a worker that posts
        before the first pump must find a message manager, or its message is dropped. At
        the end the framework is shut down as an application's would be, so that its
        timer thread is gone before the static objects it uses are. */
    struct MessageThreadEnvironment final : ::testing::Environment
    {
        void SetUp() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }

        void TearDown() override
        {
            juce::DeletedAtShutdown::deleteAll();
            juce::MessageManager::deleteInstance();
        }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    // The timer's own messages wake the loop when nothing else does.
    struct Tick final : juce::Timer
    {
        void timerCallback() override {}
    } tick;
    tick.startTimer (5);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace Solvi::test
