// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/Sha256.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

/** A SHA-256 whose work happens on a hashing thread shared by the process, fed copies of
    the bytes in batches (the first 256 KB are hashed where they arrive): the thread that feeds every transfer copies at memory speed
    instead of hashing at SHA speed, a tenth as fast, and goes on receiving meanwhile.
    Each hash's batches are taken in the order given. At most a few tens of MB wait at once
    across all hashes; update() waits for room beyond that, so that a hashing thread slower
    than the network cannot fill the memory. One thread feeds one hash. */
class BackgroundSha256
{
public:
    /** Batches still waiting when it goes hold their state themselves: nothing waits. */
    BackgroundSha256();

    void update (const void* data, std::size_t size);

    /** Starts over with empty content. */
    void reset();

    /** The digest of everything fed so far, once the hashing thread has caught up. */
    Solvi::Sha256::Digest digest();

    struct State
    {
        std::mutex lock;
        std::condition_variable caughtUp;
        Solvi::Sha256 hash;
        int outstanding = 0; // batches handed over and not yet hashed
    };

private:
    void handOver();
    void waitUntilCaughtUp();

    std::shared_ptr<State> state;
    std::vector<char> batch;
    std::size_t fedDirectly = 0; // hashed on the feeding thread, before any batch
    bool batching = false;       // bytes have gone into batches: all later ones follow them
};
