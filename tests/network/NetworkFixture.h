// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/MessageLoop.h"
#include "support/ReferenceServer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

namespace Solvi::test
{
/** One reference server in test mode for all tests of a suite, with its CA trusted
    through the environment as the application trusts it. */
class NetworkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<ReferenceServer>();

        if (server->ok())
            server->setEnvironment();
    }

    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE (server->ok()) << "the reference server did not start";
        ASSERT_TRUE (server->clearFaults());
    }

    static juce::URL url (const juce::String& path) { return juce::URL (address (path)); }
    static juce::String address (const juce::String& path) { return server->contentUrl() + path.toStdString(); }

    static std::string blobPath (int size, int seed = 1)
    {
        return "/__test__/blob/" + std::to_string (size) + "?seed=" + std::to_string (seed);
    }

    /** The path part of blobPath, which fault rules match. */
    static std::string blobRulePath (int size) { return "/__test__/blob/" + std::to_string (size); }

    static inline std::unique_ptr<ReferenceServer> server;
};
} // namespace Solvi::test
