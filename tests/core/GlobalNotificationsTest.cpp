// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/GlobalNotifications.h"
#include "platform/linux/NamedEvent.h"
#include "support/MessageLoop.h"

#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Solvi::GlobalNotifications;
using Solvi::NamedEvent;
using Solvi::test::pumpMessagesFor;
using Solvi::test::pumpMessagesUntil;

/** A name of this test process alone, removed from shared memory afterwards. */
class UniqueName
{
public:
    // The process id keeps test runs at the same time apart, and the last part keeps the tests of
    // one run apart: process 42 with "pulse" gives com.solvi.test42.pulse.
    explicit UniqueName (const char* what)
        : name ("com.solvi.test" + juce::String (getpid()) + "." + what)
    {
    }

    // A shared memory object outlives its process unless it is unlinked. The tests declare this
    // before the events and notifications that use the name, so it is destroyed after them.
    ~UniqueName() { NamedEvent::removeObject (name); }

    const juce::String name;
};

TEST (GlobalNotifications, TwoSendsWithinAPulseGiveOnePulse)
{
    UniqueName event ("pulse");
    NamedEvent observer (event.name);
    ASSERT_TRUE (observer.isValid());
    // Only the difference is compared later, so the test does not depend on where a new event's
    // count starts.
    const auto before = observer.getGeneration();

    {
        // The inner scope destroys the sender about 100 ms after its first send, while the pulse
        // still runs, so it is the destructor that has to leave the event reset.
        GlobalNotifications notifications;
        EXPECT_TRUE (notifications.send (event.name));
        EXPECT_FALSE (notifications.send (event.name)) << "the first pulse still runs";
        juce::Thread::sleep (100);
        EXPECT_FALSE (notifications.send (event.name));
    }

    EXPECT_EQ (observer.getGeneration(), before + 1);
    EXPECT_FALSE (observer.isSet()) << "the event is reset once the pulse is over, even when the sender goes";

    GlobalNotifications later;
    EXPECT_TRUE (later.send (event.name)) << "after the pulse a new one starts";
}

TEST (GlobalNotifications, AReceiverCallsBackOncePerPulseAndAtMostOncePer1100Ms)
{
    UniqueName event ("busy");
    NamedEvent sender (event.name);
    GlobalNotifications notifications;

    int calls = 0;
    // The test itself runs on the message thread and pumps its messages, so its own id is the one
    // a callback must show.
    const auto messageThread = juce::Thread::getCurrentThreadId();
    bool onMessageThread = true;
    notifications.listen (event.name, [&]
                          {
                              ++calls;
                              onMessageThread = onMessageThread && juce::Thread::getCurrentThreadId() == messageThread;
                          });
    // Lets the receiver begin to wait before the first pulse, since an event that is already set
    // when listening starts is no signal.
    pumpMessagesFor (50);

    // Short pulses every 100 ms for 800 ms: one call, then the receiver pauses past them.
    for (int i = 0; i < 8; ++i)
    {
        sender.set();
        pumpMessagesFor (30);
        sender.reset();
        pumpMessagesFor (70);
    }

    // The eight rounds take about 800 ms, so this ends near 1000 ms, still within the 1100 ms
    // pause that began with the first call. The 300 ms that follow lead to about 1300 ms, when the
    // receiver listens again.
    pumpMessagesFor (200);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);

    // After the pause the next pulse is heard again.
    pumpMessagesFor (300);
    sender.set();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return calls == 2; }, 2000));
    sender.reset();
}

TEST (GlobalNotifications, ListenReplacesAndUnlistenRemoves)
{
    UniqueName event ("replace");
    NamedEvent sender (event.name);
    GlobalNotifications notifications;

    int first = 0, second = 0;
    notifications.listen (event.name, [&] { ++first; });
    notifications.listen (event.name, [&] { ++second; });
    // A name nobody listens to is passed over and must leave the receiver above as it is.
    notifications.unlisten ("com.solvi.nobody.listens");

    sender.set();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return second == 1; }, 2000));
    sender.reset();
    EXPECT_EQ (first, 0);

    notifications.unlisten (event.name);
    // This outlasts the 1100 ms pause after the last call, so the silence that follows is due to
    // unlisten and not to the pause.
    pumpMessagesFor (1200);
    sender.set();
    pumpMessagesFor (300);
    sender.reset();
    EXPECT_EQ (second, 1) << "nothing after unlisten";
}

TEST (GlobalNotifications, AnEventLeftSetByASenderThatDiedIsNoSignal)
{
    UniqueName event ("stale");
    NamedEvent sender (event.name);
    // The event is set before anyone listens and stays set, as if its sender had ended in the
    // middle of a pulse.
    sender.set();

    GlobalNotifications notifications;
    int calls = 0;
    notifications.listen (event.name, [&] { ++calls; });
    pumpMessagesFor (300);
    EXPECT_EQ (calls, 0);

    sender.reset();
    sender.set();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return calls == 1; }, 2000)) << "a new pulse is heard";
    sender.reset();
}

TEST (GlobalNotifications, DestructionEndsAPausingReceiverAtOnce)
{
    UniqueName event ("pause");
    NamedEvent sender (event.name);
    // Held by pointer so that its destruction can be started and timed within the test.
    auto notifications = std::make_unique<GlobalNotifications>();

    bool called = false;
    notifications->listen (event.name, [&] { called = true; });
    sender.set();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return called; }, 2000));
    sender.reset();

    // The receiver now pauses for 1100 ms; its end must not wait for that.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    notifications.reset();
    // The limit is below the 1100 ms pause, so a destructor that waited for the pause to end would
    // go past it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

TEST (NamedEvent, OnlyItsOwnersPrivateTwoWordObjectIsUsed)
{
    UniqueName event ("guarded");
    const auto object = NamedEvent::objectName (event.name);

    /** Puts an object of our own in the event's place first, as another process could. */
    const auto plant = [&object] (off_t size, mode_t mode, uid_t owner)
    {
        // Any object left from the case before is unlinked first, because O_EXCL makes the
        // creation fail when the name is taken.
        shm_unlink (object.toRawUTF8());
        const auto fd = shm_open (object.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (ftruncate (fd, size), 0);
        // The mode given at creation is cut by the process's umask, which commonly turns 0666 into
        // 0644. Setting it afterwards gives exactly the one the case asks for.
        EXPECT_EQ (fchmod (fd, mode), 0);
        if (owner != geteuid())
        {
            EXPECT_EQ (fchown (fd, owner, (gid_t) -1), 0);
        }
        close (fd);
    };

    {
        NamedEvent fresh (event.name);
        ASSERT_TRUE (fresh.isValid());

        struct stat info {};
        // The object is opened a second time by its name, so the checks see what any other process
        // would find there.
        const auto fd = shm_open (object.toRawUTF8(), O_RDONLY, 0);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (fstat (fd, &info), 0);
        close (fd);
        EXPECT_EQ (info.st_mode & 0777, 0600u) << "no other user can open it";
        EXPECT_EQ (info.st_uid, geteuid());
        EXPECT_EQ (info.st_size, 8);
    }

    struct Case
    {
        const char* what;
        off_t size;
        mode_t mode;
        uid_t owner;
    };
    // A valid object has 8 bytes, mode 0600 and this user as owner. Each case departs from that in
    // one point, so each check is tried alone.
    std::vector<Case> cases { { "cut short", 3, 0600, geteuid() },
                              { "grown", 4096, 0600, geteuid() },
                              { "open to every user", 8, 0666, geteuid() } };
    // Only root can give a file to another user, so this case is left out otherwise.
    if (Solvi::test::runningAsRoot())
        cases.push_back ({ "another user's", 8, 0600, 65534 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plant (c.size, c.mode, c.owner);

        NamedEvent refused (event.name);
        EXPECT_FALSE (refused.isValid());
        // On a refused event, set() has to return without touching memory, and wait() has to say
        // failed and not that the time ran out.
        refused.set();
        EXPECT_EQ (refused.wait (0, [] { return false; }), NamedEvent::WaitResult::failed);

        // Nothing is mapped, so nothing can be cut from under a mapping either.
        GlobalNotifications notifications;
        notifications.listen (event.name, [] {});
        // No result is checked here: listening and sending on a refused name only have to return.
        notifications.send (event.name);
    }
}
} // namespace
