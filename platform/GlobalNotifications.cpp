// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/GlobalNotifications.h"

#include "platform/linux/NamedEvent.h"

#include <juce_events/juce_events.h>

#include <map>

namespace Solvi
{
namespace
{
    constexpr int pulseMs = 500;

    // Longer than a pulse, so that one pulse calls back once.
    constexpr int pauseAfterPulseMs = 1100;
} // namespace

class GlobalNotifications::Impl
{
public:
    class Sender;
    class Recver;

    ~Impl();

    juce::CriticalSection lock;
    std::map<juce::String, std::unique_ptr<Sender>> senders;
    std::map<juce::String, std::unique_ptr<Recver>> receivers;
};

//==============================================================================
class GlobalNotifications::Impl::Sender : public juce::Thread
{
public:
    explicit Sender (const juce::String& name)
        : juce::Thread ("GlobalNotifications::Impl::Sender"),
          event (name)
    {
    }

    ~Sender() override
    {
        // A pulse is never cut short: a thread stopped between set and reset would
        // leave the event set for every process on the machine.
        waitForThreadToExit (-1);
    }

    void run() override
    {
        if (! event.isValid())
            return;

        event.set();
        juce::Thread::sleep (pulseMs);
        event.reset();
    }

private:
    NamedEvent event;
};

//==============================================================================
class GlobalNotifications::Impl::Recver : public juce::Thread
{
public:
    Recver (const juce::String& name, std::function<void()> callbackToUse)
        : juce::Thread ("GlobalNotifications::Impl::Recver"),
          event (name),
          callback (std::move (callbackToUse)),
          since (event.getGeneration())
    {
        // The generation is taken here, not on the thread, so that a pulse sent right
        // after listen() returns is never missed however late the thread starts.
        if (event.isValid())
            startThread (juce::Thread::Priority::low);
    }

    ~Recver() override
    {
        // The wait notices the request within one slice and the pause is woken at once.
        // The thread is never killed: it may hold the message queue's lock while posting.
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            if (event.wait (since, [this] { return threadShouldExit(); }) != NamedEvent::WaitResult::signalled)
                return;

            juce::MessageManager::callAsync (callback);
            wait (pauseAfterPulseMs);
            since = event.getGeneration();
        }
    }

private:
    NamedEvent event;
    const std::function<void()> callback;
    juce::uint32 since;
};

//==============================================================================
GlobalNotifications::Impl::~Impl()
{
    receivers.clear();
    senders.clear();
}

GlobalNotifications::GlobalNotifications()
    : impl (std::make_unique<Impl>())
{
}

GlobalNotifications::~GlobalNotifications() = default;

bool GlobalNotifications::send (const juce::String& name)
{
    const juce::ScopedLock scope (impl->lock);

    auto& sender = impl->senders[name];

    if (sender == nullptr)
        sender = std::make_unique<Impl::Sender> (name);

    if (sender->isThreadRunning())
        return false;

    return sender->startThread (juce::Thread::Priority::low);
}

void GlobalNotifications::listen (const juce::String& name, std::function<void()> callback)
{
    auto receiver = std::make_unique<Impl::Recver> (name, std::move (callback));
    std::unique_ptr<Impl::Recver> replaced;

    {
        const juce::ScopedLock scope (impl->lock);
        replaced = std::exchange (impl->receivers[name], std::move (receiver));
    }
}

void GlobalNotifications::unlisten (const juce::String& name)
{
    std::unique_ptr<Impl::Recver> removed;

    const juce::ScopedLock scope (impl->lock);
    const auto found = impl->receivers.find (name);

    if (found != impl->receivers.end())
    {
        removed = std::move (found->second);
        impl->receivers.erase (found);
    }
}
} // namespace Solvi
