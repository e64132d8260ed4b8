// SPDX-License-Identifier: GPL-3.0-or-later
// The queue file itself: one per account, owner-only, in order; a damaged one set aside.
#include "products/StoredQueue.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<int> idsOf (const StoredQueue& queue)
{
    std::vector<int> ids;
    for (const auto& entry : queue.getEntries())
        ids.push_back (entry.id);
    return ids;
}

TEST (StoredQueue, EachAccountKeepsItsOwnQueueInOrderReadableByItsOwnerOnly)
{
    Solvi::test::Sandbox sandbox;
    const auto folder = sandbox.home().getChildFile ("queues");
    {
        StoredQueue queue (folder);
        queue.load ("Someone@Example.com");
        for (const auto id : { 1001, 1002, 1003 })
            queue.add (id, "Product " + juce::String (id), StoredQueue::Ask::install);
        queue.add (1002, "Product 1002", StoredQueue::Ask::repair);
        queue.add (1001, "Product 1001", StoredQueue::Ask::update); // already there: stays where it is, as it was
        EXPECT_TRUE (queue.move (1003, 0));
        EXPECT_FALSE (queue.move (4242, 0));
        queue.setPaused (1001, true, 0.25);

        StoredQueue other (folder);
        other.load ("another@example.com");
        other.add (2001, "Other", StoredQueue::Ask::install);
    }

    StoredQueue reread (folder);
    reread.load (" someone@example.COM "); // as the server may spell it another time
    EXPECT_EQ (idsOf (reread), (std::vector<int> { 1003, 1001, 1002 }));
    EXPECT_EQ (reread.find (1002)->ask, StoredQueue::Ask::repair);
    EXPECT_EQ (reread.find (1001)->ask, StoredQueue::Ask::install);
    EXPECT_TRUE (reread.isPaused (1001));
    EXPECT_DOUBLE_EQ (reread.find (1001)->done, 0.25);
    EXPECT_EQ (reread.find (2001), nullptr) << "another account's queue is its own";

    const auto file = reread.fileFor ("someone@example.com");
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (folder), 0700u);
    EXPECT_FALSE (file.getFileName().containsIgnoreCase ("example")) << "the file's name does not give the address away";

    // Nobody signed in: nothing is kept.
    StoredQueue nobody (folder);
    nobody.load ({});
    nobody.add (3001, "Nobody's", StoredQueue::Ask::install);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (StoredQueue, AFileThatCannotBeReadIsSetAsideAndNotTrusted)
{
    Solvi::test::Sandbox sandbox;
    const auto folder = sandbox.home().getChildFile ("queues");
    StoredQueue queue (folder);
    const auto file = queue.fileFor ("someone@example.com");
    folder.createDirectory();

    for (const auto* text : { "{\"entries\": [", R"({"account": "intruder@example.com", "entries": [{"id": 1001, "ask": "install"}]})" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        queue.load ("someone@example.com");
        EXPECT_TRUE (queue.getEntries().empty()) << text;
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (file.withFileExtension ("unreadable").existsAsFile());
    }

    // Entries it cannot use are skipped, the others kept.
    ASSERT_TRUE (file.replaceWithText (R"({"account": "someone@example.com", "entries": [
        {"id": 1001, "ask": "install"}, {"id": -4, "ask": "install"}, {"id": 1002, "ask": "format the disk"},
        {"id": 1001, "ask": "update"}, "not an entry", {"id": 1003, "ask": "update", "paused": true}]})"));
    queue.load ("someone@example.com");
    EXPECT_EQ (idsOf (queue), (std::vector<int> { 1001, 1003 }));
}
} // namespace
