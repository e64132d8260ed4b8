// SPDX-License-Identifier: GPL-3.0-or-later
// The events between this process and solvi-events, which stands in for an open plug-in.
#include "platform/GlobalNotifications.h"
#include "platform/linux/NamedEvent.h"
#include "support/ChildProcess.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace Solvi;
using test::ChildProcess;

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

    test::Sandbox sandbox;
    // Process 4312 gets "test4312" and asks on "com.solvi.test4312.ask_is_running", so test
    // processes running side by side do not share questions.
    const juce::String family { "test" + juce::String (getpid()) };
};

// How long an answer may take is the product manager's rule and is tested there
// (RunningPluginTest); here, what the two processes say to each other.
TEST_F (PluginEventsTest, ARunningPluginHearsNewContent)
{
    auto plugin = startPlugin ("0");
    GlobalNotifications notifications;
    notifications.send ("com.solvi." + family + ".new_content");
    EXPECT_TRUE (test::pumpMessagesUntil ([&plugin] { return plugin->output().contains ("new_content"); }, 2000))
        << plugin->output();
}

TEST_F (PluginEventsTest, TheAskCommandSaysWhetherAPluginAnswers)
{
    for (const auto withPlugin : { true, false })
    {
        SCOPED_TRACE (withPlugin ? "a plug-in" : "none");
        auto plugin = withPlugin ? startPlugin ("0") : nullptr;
        ChildProcess ask ({ test::binary ("solvi-events"), "ask", family.toStdString() },
                          sandbox.environment(), sandbox.root().getChildFile ("asked"));
        EXPECT_EQ (ask.waitForExit (5000), withPlugin ? 0 : 1);
        EXPECT_EQ (ask.output().trim(), withPlugin ? "running" : "not running");
    }
}
} // namespace
