// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/VersionHistory.h"
#include "network/NetworkFixture.h"
#include "SolviVersion.h"

#include <cstdlib>
#include <optional>

namespace
{
using namespace Solvi;
using test::NetworkTest;
using test::pumpMessagesUntil;

/** The text one request delivers, or nothing when none arrived in time. */
std::optional<juce::String> historyOf (const juce::String& family, const juce::String& version)
{
    // An empty optional means that no answer came within 30 s, while an empty string is an answer
    // without a history. The tests for failures rely on this difference.
    std::optional<juce::String> answer;
    fetchVersionHistory (family, version, [&answer] (const juce::String& markdown) { answer = markdown; });
    pumpMessagesUntil ([&answer] { return answer.has_value(); }, 30000);
    return answer;
}

TEST_F (NetworkTest, VersionHistoryArrivesAsMarkdownOfTheFamilyAsked)
{
    const auto application = historyOf ("depot", SOLVI_APP_VERSION);
    ASSERT_TRUE (application.has_value());
    EXPECT_TRUE (application->startsWith ("# Solvi Depot"));
    // The line breaks on both sides make the heading match as a whole line, so a version 2.4.1
    // would not be satisfied by a heading for 2.4.10.
    EXPECT_TRUE (application->contains ("\n## " SOLVI_APP_VERSION "\n"));

    const auto product = historyOf ("zorvan", "2.4.1");
    ASSERT_TRUE (product.has_value());
    EXPECT_TRUE (product->startsWith ("# Zorvan"));
}

TEST_F (NetworkTest, VersionHistoryIsEmptyWithoutAnAnswer)
{
    // An error status brings a page, not a history.
    ASSERT_TRUE (server->addFault ({ { "path", "/account/version/" }, { "statuses", nlohmann::json::array ({ 500 }) } }));
    const auto failed = historyOf ("depot", SOLVI_APP_VERSION);
    ASSERT_TRUE (failed.has_value());
    EXPECT_EQ (*failed, juce::String());

    // The address is kept so that it can be put back right after the request and before the
    // assertions: a failing ASSERT leaves the test at once and would otherwise pass the dead
    // address on to later tests.
    const juce::String address (server->accountUrl());
    ::setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", "https://127.0.0.1:1/account", 1);
    const auto unreachable = historyOf ("depot", SOLVI_APP_VERSION);
    ::setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", address.toRawUTF8(), 1);
    ASSERT_TRUE (unreachable.has_value());
    EXPECT_EQ (*unreachable, juce::String());
}
} // namespace
