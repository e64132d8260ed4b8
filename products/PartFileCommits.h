// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/PartFileSink.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Moves finished part files into place on threads of their own, so that the transfer
    thread goes on receiving while the file system creates, writes, dates and renames (and
    a small body's SHA-256 is computed).
    Thousands of small files otherwise keep the one thread that feeds every transfer busy
    with the disk for a third of its time; one committing thread alone was then as busy
    as the transfer thread, so there are two.

    The owner's thread queues commits and receives each outcome through deliver() or
    finishAll(): nothing of the owner's is touched on the committing thread. At most
    `maxWaiting` commits wait at once; queuing another waits until one is done, so that a
    disk slower than the network cannot fill the memory with bodies. */
class PartFileCommits
{
public:
    /** Told on the owner's thread whether the file is in place (or why not), and whether its
        date was set. */
    using Done = std::function<void (PartFileSink::Committed outcome, bool dateSet)>;

    static constexpr size_t maxWaiting = 64;
    static constexpr int threads = 2;

    PartFileCommits();

    /** Finishes what is queued (outcomes not delivered are dropped). */
    ~PartFileCommits();

    /** Queues sink.commit (mode, modificationTime); delivers finished outcomes first. */
    void commit (std::shared_ptr<PartFileSink> sink, mode_t mode, juce::int64 modificationTime, Done done);

    /** Hands the outcomes finished so far to their callbacks, on the calling thread. */
    void deliver();

    /** Waits for every queued commit and delivers all outcomes. */
    void finishAll();

private:
    struct Commit
    {
        std::shared_ptr<PartFileSink> sink;
        mode_t mode;
        juce::int64 modificationTime;
        Done done;
        PartFileSink::Committed outcome = PartFileSink::Committed::writeFailed;
        bool dateSet = false;
    };

    void work();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Commit> waiting, finished;
    size_t inProgress = 0;
    bool stopping = false;
    std::vector<std::thread> workers;
};
