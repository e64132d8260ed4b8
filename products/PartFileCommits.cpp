// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/PartFileCommits.h"

// Passes each commit from waiting, through a worker, to finished, where deliver() collects it for
// the calling thread. The lock guards both queues, inProgress and stopping. Workers, a blocked
// commit() and finishAll() share one condition variable, hence notify_all().
PartFileCommits::PartFileCommits()
{
    for (int i = 0; i < threads; ++i)
        workers.emplace_back ([this] { work(); });
}

PartFileCommits::~PartFileCommits()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        stopping = true;
    }
    changed.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void PartFileCommits::commit (std::shared_ptr<PartFileSink> sink, mode_t mode, juce::int64 modificationTime, Done done)
{
    deliver();
    {
        std::unique_lock<std::mutex> held (lock);
        // Commits being worked on count too: 62 waiting and 2 in progress make 64, so the caller
        // blocks.
        changed.wait (held, [this] { return waiting.size() + inProgress < maxWaiting || ! finished.empty(); });
        waiting.push_back ({ std::move (sink), mode, modificationTime, std::move (done) });
    }
    changed.notify_all();
    // A full queue may have let go only because outcomes wait for delivery.
    deliver();
}

void PartFileCommits::deliver()
{
    std::deque<Commit> outcomes;
    {
        const std::lock_guard<std::mutex> held (lock);
        outcomes.swap (finished);
    }
    changed.notify_all();
    // The lock is released by now, so a callback may itself call commit().
    for (auto& outcome : outcomes)
        outcome.done (outcome.outcome, outcome.dateSet);
}

void PartFileCommits::finishAll()
{
    {
        std::unique_lock<std::mutex> held (lock);
        changed.wait (held, [this] { return waiting.empty() && inProgress == 0; });
    }
    deliver();
}

void PartFileCommits::work()
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        changed.wait (held, [this] { return stopping || ! waiting.empty(); });
        // Stopping alone ends no worker: the queue is emptied first.
        if (waiting.empty())
            return;

        auto next = std::move (waiting.front());
        waiting.pop_front();
        ++inProgress;
        held.unlock();

        next.outcome = next.sink->commit (next.mode, next.modificationTime, next.dateSet);
        next.sink.reset();

        held.lock();
        // Changed under the same lock as the push, so finishAll() cannot see everything idle while
        // an outcome is still missing from finished.
        --inProgress;
        finished.push_back (std::move (next));
        changed.notify_all();
    }
}
