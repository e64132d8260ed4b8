// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/BackgroundSha256.h"

#include <algorithm>
#include <deque>
#include <thread>

namespace
{
constexpr std::size_t batchSize = 1 << 20;
constexpr std::size_t maxWaitingBytes = 32 << 20;
constexpr std::size_t directLimit = 256 << 10;

/** The one thread that hashes for every BackgroundSha256 of the process. */
class HashingThread
{
public:
    static HashingThread& get()
    {
        static HashingThread instance;
        return instance;
    }

    void add (std::shared_ptr<BackgroundSha256::State> state, std::vector<char> bytes)
    {
        std::unique_lock<std::mutex> guard (lock);
        roomFreed.wait (guard, [this] { return waitingBytes < maxWaitingBytes; });
        waitingBytes += bytes.size();
        work.push_back ({ std::move (state), std::move (bytes) });
        workAdded.notify_one();
    }

    ~HashingThread()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        workAdded.notify_one();
        worker.join();
    }

private:
    HashingThread() : worker ([this] { run(); }) {}

    struct Piece
    {
        std::shared_ptr<BackgroundSha256::State> state;
        std::vector<char> bytes;
    };

    void run()
    {
        for (;;)
        {
            Piece piece;
            {
                std::unique_lock<std::mutex> guard (lock);
                workAdded.wait (guard, [this] { return stopping || ! work.empty(); });
                if (work.empty())
                    return;
                piece = std::move (work.front());
                work.pop_front();
            }

            // Only this thread touches a hash while it has batches outstanding.
            piece.state->hash.update (piece.bytes.data(), piece.bytes.size());
            {
                const std::lock_guard<std::mutex> guard (piece.state->lock);
                --piece.state->outstanding;
            }
            piece.state->caughtUp.notify_all();

            {
                const std::lock_guard<std::mutex> guard (lock);
                waitingBytes -= piece.bytes.size();
            }
            roomFreed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable workAdded, roomFreed;
    std::deque<Piece> work;
    std::size_t waitingBytes = 0;
    bool stopping = false;
    std::thread worker;
};
} // namespace

BackgroundSha256::BackgroundSha256() : state (std::make_shared<State>())
{
}

void BackgroundSha256::update (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    // A small body is hashed where it arrives: for a file of some KB, a batch of its own
    // and the handing over would cost more than the hashing. Only until the first byte
    // goes into a batch, so that the bytes stay in order.
    if (! batching && fedDirectly + size <= directLimit)
    {
        state->hash.update (bytes, size);
        fedDirectly += size;
        return;
    }
    batching = true;

    while (size > 0)
    {
        if (batch.capacity() < batchSize)
            batch.reserve (batchSize);
        const auto taken = std::min (size, batchSize - batch.size());
        batch.insert (batch.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        if (batch.size() == batchSize)
            handOver();
    }
}

void BackgroundSha256::handOver()
{
    if (batch.empty())
        return;
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        ++state->outstanding;
    }
    HashingThread::get().add (state, std::move (batch));
    batch = {};
}

void BackgroundSha256::waitUntilCaughtUp()
{
    std::unique_lock<std::mutex> guard (state->lock);
    state->caughtUp.wait (guard, [this] { return state->outstanding == 0; });
}

void BackgroundSha256::reset()
{
    waitUntilCaughtUp();
    batch.clear();
    state->hash.reset();
    fedDirectly = 0;
    batching = false;
}

Solvi::Sha256::Digest BackgroundSha256::digest()
{
    waitUntilCaughtUp();
    // The last, partial batch is hashed here: it is small, and handing it over would only
    // add a wait. The hash then holds everything, and can be fed on.
    state->hash.update (batch.data(), batch.size());
    batch.clear();
    return state->hash.digest();
}
