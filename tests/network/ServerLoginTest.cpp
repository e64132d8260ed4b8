// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ImageFormats.h"
#include "modules/Network/ServerLogin.h"
#include "network/NetworkFixture.h"
#include "support/Sandbox.h"

namespace
{
using namespace Solvi;
using test::NetworkTest;
using test::pumpMessagesUntil;

// Runs ServerLogin against the suite's reference server through sign-in, an authenticated GET, a
// restart on stored cookies, sign-out, avatar handling and an unreachable address. complete()
// makes each asynchronous request blocking by pumping the message loop until the callback has
// stored a result. The session's files, the cookie store and the avatar, lie in a sandboxed
// folder, so a second ServerLogin on the same folder plays the next start of the program.
class ServerLoginTest : public NetworkTest
{
protected:
    /** Runs one request of the session to its end. */
    template <typename Start>
    static std::optional<DownloadManager::DownloadResult> complete (Start&& start)
    {
        // Stays empty when the callback has not run within 20 s, so callers assert has_value()
        // before they look into the result.
        std::optional<DownloadManager::DownloadResult> result;
        start ([&result] (const DownloadManager::DownloadResult& r) { result = r; });
        pumpMessagesUntil ([&result] { return result.has_value(); }, 20000);
        return result;
    }

    // Members are built in this order: folder needs the sandbox's root and login needs folder, so
    // the three declarations must not be swapped.
    test::Sandbox sandbox;
    juce::File folder = [this] { auto f = sandbox.root().getChildFile ("depot"); f.createDirectory(); return f; }();
    ServerLogin login { folder, "depot", server->contentUrl() };
};

TEST_F (ServerLoginTest, SignInGetSignOutRoundTrip)
{
    // A refused password still counts as a completed request: ok is true and only getLastError()
    // tells that nobody is signed in.
    const auto wrong = complete ([this] (auto done) { login.loginWithCredentials (server->email(), "not the password", {}, done); });
    ASSERT_TRUE (wrong.has_value());
    EXPECT_TRUE (wrong->ok);
    EXPECT_TRUE (login.getLastError().isNotEmpty()) << "the server's refusal is shown";
    EXPECT_EQ (login.getCookieHeader(), "");

    const auto signedIn = complete ([this] (auto done) { login.loginWithCredentials (server->email(), server->password(), {}, done); });
    ASSERT_TRUE (signedIn.has_value());
    EXPECT_TRUE (signedIn->ok);
    EXPECT_EQ (login.getLastError(), "");
    EXPECT_EQ (login.getUsername(), juce::String (server->email()));
    EXPECT_TRUE (login.getCookieHeader().startsWith ("Cookie: "));
    EXPECT_TRUE (folder.getChildFile ("cookies_depot.json").existsAsFile()) << "the session cookie expires, so it persists";
    EXPECT_EQ (login.getPendingRequestId(), -1);

    const auto owned = complete ([this] (auto done) { login.serverGet (server->contentUrl() + "/products/owned/", done); });
    ASSERT_TRUE (owned.has_value());
    EXPECT_TRUE (owned->ok);
    // With exceptions turned off, malformed JSON becomes a discarded value whose contains() is
    // false, so a bad body fails the check instead of throwing.
    EXPECT_TRUE (nlohmann::json::parse (owned->data.toString().toStdString(), nullptr, false).contains ("families"));

    // The next start signs in with the stored cookies alone.
    ServerLogin restarted (folder, "depot", server->contentUrl());
    const auto again = complete ([&restarted] (auto done) { EXPECT_NE (restarted.loginWithCookies (done), -1); });
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (restarted.getLastError(), "");
    EXPECT_EQ (restarted.getFirstName().isNotEmpty(), true);

    login.logout();
    // logout() takes no callback, so the end of its request is seen by polling the pending id
    // until it is back at -1.
    pumpMessagesUntil ([this] { return login.getPendingRequestId() == -1; }, 20000);
    EXPECT_EQ (login.getCookieHeader(), "") << "the server deleted the cookie";
    EXPECT_FALSE (folder.getChildFile ("cookies_depot.json").exists());

    const auto afterLogout = complete ([this] (auto done) { login.serverGet (server->contentUrl() + "/products/owned/", done); });
    ASSERT_TRUE (afterLogout.has_value());
    EXPECT_FALSE (afterLogout->ok) << "a signed-out session owns nothing";
}

TEST_F (ServerLoginTest, ThePictureIsTakenAsMimeWritesItAndRefusedWholeWhenBroken)
{
    const auto avatar = folder.getChildFile ("avatar.png");
    // An ASSERT inside the lambda leaves only the lambda, which is why each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test itself.
    const auto signIn = [this]
    {
        const auto result = complete ([this] (auto done) { login.loginWithCredentials (server->email(), server->password(), {}, done); });
        ASSERT_TRUE (result.has_value() && result->ok);
        // ok alone would also be true for refused credentials, so the empty error is what proves
        // the sign-in.
        ASSERT_EQ (login.getLastError(), "");
    };

    // With times set to 1 the fault is spent by the next sign-in, so the three sign-ins of this
    // test get a wrapped, a cut and an unaltered picture in turn.
    ASSERT_TRUE (server->addFault ({ { "path", "/login/depot/" }, { "avatar", "wrapped" }, { "times", 1 } }));
    ASSERT_NO_FATAL_FAILURE (signIn());
    const auto picture = ImageFormats::loadFrom (avatar);
    ASSERT_TRUE (picture.isValid()) << "lines of 76 are decoded whole";
    EXPECT_EQ (picture.getWidth(), 96);

    // The sign-in before this one left a valid avatar.png, so the file's absence afterwards shows
    // that it was removed, not merely never written.
    ASSERT_TRUE (server->addFault ({ { "path", "/login/depot/" }, { "avatar", "cut" }, { "times", 1 } }));
    ASSERT_NO_FATAL_FAILURE (signIn());
    EXPECT_FALSE (avatar.exists()) << "neither a cut-short picture nor the old one stays";
    EXPECT_EQ (login.getUsername(), juce::String (server->email())) << "the rest of the reply still counts";

    // Without a picture the next sign-in names none, and the server sends it again.
    ASSERT_NO_FATAL_FAILURE (signIn());
    EXPECT_TRUE (ImageFormats::loadFrom (avatar).isValid());
}

TEST_F (ServerLoginTest, NetworkFailureKeepsTheSessionAndSaysWhy)
{
    ServerLogin unreachable (folder, "depot", "https://127.0.0.1:1");
    const auto result = complete ([&unreachable] (auto done) { unreachable.loginWithCredentials ("a@b.c", "pw", {}, done); });
    ASSERT_TRUE (result.has_value());
    // Unlike a refusal by the server, a failed connection makes ok false, and the error text
    // carries a code in brackets.
    EXPECT_FALSE (result->ok);
    EXPECT_TRUE (unreachable.getLastError().contains ("[7]")) << unreachable.getLastError();
}
} // namespace
