// SPDX-License-Identifier: GPL-3.0-or-later
// A session as a user has one, and what its log and support file, which users post
// publicly, hold of its secrets afterwards: nothing.
#include "products/ProductFixture.h"

#include "platform/Paths.h"

namespace
{
using namespace Solvi;
using namespace Solvi::test;

class SecretsInLogsTest : public ProductTest
{
};

TEST_F (SecretsInLogsTest, ASignInAnInstallAndTheSupportFileLeaveNoPasswordCookieOrSignedQueryInTheLog)
{
    auto& logging = *Logging::getInstance();
    logging.setLogFolder (Paths::logFolder());

    // A sign-in refused and one that works, both with the demo password in the form; the
    // session's own, which the install then uses.
    for (const auto& password : { "not-" + server->password(), server->password() })
    {
        bool answered = false;
        login->loginWithCredentials (server->email(), password, {}, [&answered] (auto&) { answered = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&answered] { return answered; }, 20000));
    }
    const auto cookie = login->getCookieHeader().fromFirstOccurrenceOf ("depot_session=", false, false).upToFirstOccurrenceOf (";", false, false);
    ASSERT_GE (cookie.length(), 16) << login->getCookieHeader();

    // An install whose first file requests fail, so that their signed addresses reach the log.
    ASSERT_NO_FATAL_FAILURE (loadFileLists ({ 1001 }));
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1001/" }, { "statuses", { 500, 500 } } }));
    downloadAndWait (1001, { 1001 });
    EXPECT_EQ (manager->getProduct (1001).installState, ProductManager::installed);
    const auto& urls = manager->getProduct (1001).downloadUrls;
    ASSERT_FALSE (urls.empty());
    EXPECT_TRUE (urls.begin()->second.contains ("?expires=")) << "the addresses were signed: " << urls.begin()->second;
    EXPECT_GE (countLogLines (0, "Download failed: HTTP 500 " + server->contentUrl() + "/content/1001/"), 2);

    const auto supportFile = logging.saveSupportFile ("Solvi Depot logging window", true);
    for (const auto& file : { logging.getLogFile(), supportFile })
    {
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.contains ("1001")) << "the session is in " << file.getFullPathName();
        for (const auto& secret : { juce::String (server->password()), cookie, juce::String ("signature="), juce::String ("expires=") })
            EXPECT_FALSE (text.contains (secret)) << secret << " in " << file.getFullPathName();
    }
}
} // namespace
