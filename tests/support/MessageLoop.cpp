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
        before the first pump must find a message manager, or its message is dropped. */
    struct MessageThreadEnvironment final : ::testing::Environment
    {
        void SetUp() override { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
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

void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace Solvi::test
