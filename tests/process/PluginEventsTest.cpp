// SPDX-License-Identifier: GPL-3.0-or-later
// The running-plug-in question between two processes: this one asks as the application
// does, solvi-events answers as an open plug-in would.
#include "platform/GlobalNotifications.h"
#include "platform/linux/NamedEvent.h"
#include "support/ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace
{
using namespace Solvi;
using test::ChildProcess;

// Checks a question-and-answer exchange over named events, with this process asking and a child
// process answering. Each test gets a family name of its own, which goes into the names of the
// question and the new-content event, while the answer's name carries no family. The child must
// report that it listens before anything is sent. Its printed output then shows what it received,
// apart from what the asker saw.
const juce::String answer ("com.solvi.depot.is_running_yes");

class PluginEventsTest : public ::testing::Test
{
protected:
    ~PluginEventsTest() override
    {
        for (const auto* event : { ".ask_is_running", ".new_content" })
            NamedEvent::removeObject ("com.solvi." + family + event);
    }

    /** A stand-in plug-in of `family`, ready once it says it listens. */
    std::unique_ptr<ChildProcess> startPlugin (const char* answerDelayMs)
    {
        auto plugin = std::make_unique<ChildProcess> (
            std::vector<std::string> { test::binary ("solvi-events"), "plugin", family.toStdString(),
                                       "--answer-delay", answerDelayMs, "--for", "20" },
            sandbox.environment(), sandbox.root().getChildFile ("output"));

        // A question sent before the child listens could go unanswered, so its output is awaited
        // first. EXPECT is used because ASSERT cannot return from a function that yields a value.
        const auto ready = test::pumpMessagesUntil ([&plugin] { return plugin->output().contains ("listening"); }, 5000);
        EXPECT_TRUE (ready) << plugin->output();
        return plugin;
    }

    /** What the product manager does: listen for the answer, ask, wait up to 150 ms. */
    bool askIsRunning()
    {
        GlobalNotifications notifications;
        // The callback shares ownership of the flag, so it never refers to a dead local.
        auto answered = std::make_shared<std::atomic<bool>> (false);

        // Listening comes before sending, or a quick answer could be missed.
        notifications.listen (answer, [answered] { *answered = true; });
        notifications.send ("com.solvi." + family + ".ask_is_running");
        test::pumpMessagesUntil ([answered] { return answered->load(); }, 150);
        notifications.unlisten (answer);
        return *answered;
    }

    test::Sandbox sandbox;
    // Process 4312 gets "test4312" and asks on "com.solvi.test4312.ask_is_running", so test
    // processes running side by side do not share questions.
    const juce::String family { "test" + juce::String (getpid()) };
};

TEST_F (PluginEventsTest, ARunningPluginAnswersWithin150Ms)
{
    auto plugin = startPlugin ("0");
    EXPECT_TRUE (askIsRunning());
    EXPECT_TRUE (test::pumpMessagesUntil ([&plugin] { return plugin->output().contains ("answered"); }, 2000));

    GlobalNotifications notifications;
    notifications.send ("com.solvi." + family + ".new_content");
    EXPECT_TRUE (test::pumpMessagesUntil ([&plugin] { return plugin->output().contains ("new_content"); }, 2000))
        << plugin->output();
}

TEST_F (PluginEventsTest, AnAnswer200MsLateIsNotSeen)
{
    auto plugin = startPlugin ("200");
    EXPECT_FALSE (askIsRunning());
    // Tells a late answer, 200 ms against a wait of 150, from a question that never arrived.
    EXPECT_TRUE (test::pumpMessagesUntil ([&plugin] { return plugin->output().contains ("answered"); }, 2000))
        << "the plug-in did answer, too late";
}

TEST_F (PluginEventsTest, WithoutAPluginNobodyAnswers)
{
    EXPECT_FALSE (askIsRunning());

    ChildProcess ask ({ test::binary ("solvi-events"), "ask", family.toStdString() },
                      sandbox.environment(), sandbox.root().getChildFile ("output"));
    EXPECT_EQ (ask.waitForExit (5000), 1);
    EXPECT_EQ (ask.output().trim(), "not running");
}
} // namespace
