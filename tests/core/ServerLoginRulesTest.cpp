// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OutsideText.h"
#include "diagnostics/Logging.h"
#include "modules/Network/ServerLogin.h"
#include "modules/Network/SignInRetry.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using Solvi::ServerLogin;

// Gives ServerLogin the replies and cookie headers a server would send, then checks what it
// remembers and which files it writes. processReply turns the fields of a successful reply into
// files in the data folder, after which the names can be read; storeCookies keeps the cookies and
// writes the expiring ones to a file of their own. A second ServerLogin on the same folder stands
// for the next start and has only those files to go by. Refusals are checked through the log's
// entries. The table at the end needs no login: it maps transfer results to sign-in outcomes.
class ServerLoginRules : public ::testing::Test
{
protected:
    // The log is shared by the whole process. Without this, its entries would carry over into the
    // next test and upset counts such as that of the refused files.
    ~ServerLoginRules() override { Solvi::Logging::deleteInstance(); }

    Solvi::test::Sandbox sandbox;
    juce::File folder = sandbox.root().getChildFile ("depot");
    // Relies on the order of the members: sandbox, then folder, then login. The lambda makes the
    // data folder before the ServerLogin that works in it is constructed.
    std::unique_ptr<ServerLogin> login = [this] { folder.createDirectory(); return std::make_unique<ServerLogin> (folder, "depot", "https://127.0.0.1:1"); }();

    // If stat fails, the zeroed struct gives 0, which fails each comparison with 0600.
    static int modeOf (const juce::File& file)
    {
        struct stat info {};
        stat (file.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }

    /** Signs in as far as the files go: the reply a server sends. */
    void signIn()
    {
        // The last underscore of a field's name becomes the dot of the file's name:
        // credentials_depot_json is written to credentials_depot.json and avatar_png to
        // avatar.png. The first holds JSON, the second the decoded Base64.
        login->processReply (R"({ "status": "success",
            "credentials_depot_json": { "username": "ana@example.org", "firstname": "Ana", "fullname": "Ana Lima" },
            "avatar_png": "iVBORw0KGgo=" })");
    }
};

TEST_F (ServerLoginRules, SignInFormEscapesAndSendsThePasswordOnlyWithAName)
{
    EXPECT_EQ (ServerLogin::escapeFormValue ("a b@c_-.~"), "a%20b%40c_-.~");
    // Escaping works on UTF-8 bytes, not characters, so this one letter becomes two escapes.
    EXPECT_EQ (ServerLogin::escapeFormValue (juce::String::fromUTF8 ("\xc3\xa9")), "%C3%A9");

    EXPECT_EQ (ServerLogin::buildSignInForm ("ana lima@x", "p w", {}, {}), "&username=ana%20lima%40x&password=p%20w");
    EXPECT_EQ (ServerLogin::buildSignInForm ({}, "secret", {}, {}), "") << "no password without a name";
    // The third argument goes in front as it stands, already in form syntax and not escaped again.
    // The picture itself is not sent here, only its digest.
    EXPECT_EQ (ServerLogin::buildSignInForm ({}, {}, "&x=1", juce::MemoryBlock ("abc", 3)),
               "&x=1&avatar=900150983cd24fb0d6963f7d28e17f72") << "MD5 of the picture";
    EXPECT_EQ (ServerLogin::buildSignInForm ("a", {}, {}, juce::MemoryBlock()), "&username=a") << "no empty avatar";
}

TEST_F (ServerLoginRules, CookiesSplitOnlyBetweenCookiesAndOnlyExpiringOnesPersist)
{
    signIn();
    // Two cookies joined by a comma, while the date after "Wed" has a comma too, so splitting at
    // each comma would break b apart. Only b has an Expires, so only b may reach the file below.
    login->storeCookies ("a=1; Path=/, b=2; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Path=/");

    EXPECT_EQ (login->getCookies().size(), 2u);
    EXPECT_EQ (login->getCookieHeader(), "Cookie: a=1; b=2; ");

    const auto file = folder.getChildFile ("cookies_depot.json");
    EXPECT_EQ (nlohmann::json::parse (file.loadFileAsString().toStdString()), nlohmann::json::parse (R"({ "b": { "value": "2" } })"));
    EXPECT_EQ (modeOf (file), 0600);

    // The header names only b, yet a is gone afterwards as well: a header that is not empty
    // replaces the cookies held so far. The date in the past keeps b itself from being stored.
    login->storeCookies ("b=deleted; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_TRUE (login->getCookies().empty());
    EXPECT_EQ (login->getCookieHeader(), "");
    EXPECT_FALSE (file.exists()) << "nothing persistent is left";

    login->storeCookies ("");
    EXPECT_TRUE (login->getCookies().empty()) << "an empty header changes nothing";
}

TEST_F (ServerLoginRules, SuccessfulReplyWritesOwnerOnlyFilesAndReloadsNames)
{
    signIn();

    EXPECT_EQ (login->getUsername(), "ana@example.org");
    EXPECT_EQ (login->getFullName(), "Ana Lima");
    EXPECT_EQ (login->getAvatarFile(), folder.getChildFile ("avatar.png"));

    juce::MemoryBlock png;
    login->getAvatarFile().loadFileAsData (png);
    // Twelve Base64 characters, one of them padding, carry 8 bytes.
    EXPECT_EQ (png, juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8)) << "Base64 decoding stops at '='";
    EXPECT_EQ (modeOf (folder.getChildFile ("credentials_depot.json")), 0600);
    EXPECT_EQ (modeOf (login->getAvatarFile()), 0600);

    // Only the files the program reads: a member may not replace its settings, nor add others.
    ASSERT_TRUE (folder.getChildFile ("settings.json").replaceWithText (R"({ "mine": true })"));
    // One field would replace a file that exists, one would add a new file, and one has no
    // underscore from which to form an extension.
    login->processReply (R"({ "status": "success", "settings_json": { "k": 1 }, "x_json": { "k": 1 }, "nounderscore": "eA==" })");
    EXPECT_EQ (folder.getChildFile ("settings.json").loadFileAsString(), R"({ "mine": true })");
    EXPECT_FALSE (folder.getChildFile ("x.json").exists());
    EXPECT_FALSE (folder.getChildFile ("nounderscore").exists());
}

TEST_F (ServerLoginRules, ReplyFileNamesCannotLeaveTheDataFolder)
{
    // Four ways out of the folder or to an odd name: a parent path, a subfolder, nothing before
    // the extension, and a leading "~".
    login->processReply (R"({ "status": "success", "../escaped_json": { "k": 1 }, "a/b_png": "eA==", "_png": "eA==",
                              "~_json": { "k": 1 } })");

    EXPECT_FALSE (sandbox.root().getChildFile ("escaped.json").exists());
    EXPECT_FALSE (folder.getChildFile ("a").exists());
    EXPECT_FALSE (folder.getChildFile (".png").exists());
    // The framework reads a name starting with "~" as a home folder, or else as a path
    // of the working folder.
    EXPECT_FALSE (juce::File (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~.json").exists());

    int refused = 0;
    // Each refused field leaves one error entry, so a count of 4 also shows that the first refusal
    // does not end the work on the reply.
    for (const auto& e : Solvi::Logging::getInstance()->getEntries())
        refused += e.level == Solvi::logError && e.text.startsWith ("Refused reply file outside the data folder: ");
    EXPECT_EQ (refused, 4);
}

TEST_F (ServerLoginRules, ARepliesNestingIsLimitedAndADeepOneIsRefusedWhole)
{
    // Written out, a value this deep would recurse once per level and overflow the stack.
    const auto nested = [] (int depth) { return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']'); };

    const auto credentials = folder.getChildFile ("credentials_depot.json");
    login->processReply ("{ \"status\": \"success\", \"credentials_depot_json\": " + nested (200000) + " }");
    EXPECT_FALSE (credentials.exists());

    // 60 levels pass and 200000 do not; the exact limit lies in between and is not fixed by this
    // test.
    login->processReply ("{ \"status\": \"success\", \"credentials_depot_json\": " + nested (60) + " }");
    EXPECT_TRUE (credentials.existsAsFile()) << "a nesting far deeper than any reply's still counts";

    // Brackets inside strings, after an escaped quote too, are text and nest nothing.
    ASSERT_TRUE (credentials.deleteFile());
    const auto brackets = std::string (200, '[');
    // The first string starts with an escaped quote. A count that took it for the end of the
    // string would see the 200 brackets after it as nesting.
    login->processReply ("{ \"status\": \"success\", \"credentials_depot_json\": [\"\\\"" + brackets + "\", \"" + brackets + "\"] }");
    EXPECT_TRUE (credentials.existsAsFile());
}

TEST_F (ServerLoginRules, ErrorRepliesSetTheMessageAndEmptyRepliesClearIt)
{
    login->processReply (R"({ "status": "error", "message": "Wrong password" })");
    EXPECT_EQ (login->getLastError(), "Wrong password");

    login->processReply ("");
    EXPECT_EQ (login->getLastError(), "");

    login->processReply (R"({ "status": "error" })");
    EXPECT_EQ (login->getLastError(), "");

    // Text that does not parse must not throw out of processReply. Nobody has signed in during
    // this test, so the name stays empty.
    login->processReply ("{ not json");
    EXPECT_EQ (login->getUsername(), "") << "nothing reloaded";
}

TEST_F (ServerLoginRules, StoredSessionIsReadBackAtTheNextStart)
{
    signIn();
    login->storeCookies ("session=abc; Expires=Wed, 21 Oct 2026 07:28:00 GMT");

    // The first login is still alive, but the two share nothing except the folder, so what this
    // one knows came from the files.
    ServerLogin next (folder, "depot", "https://127.0.0.1:1");
    EXPECT_EQ (next.getFirstName(), "Ana");
    EXPECT_EQ (next.getCookieHeader(), "Cookie: session=abc; ");

    // A damaged cookies file: a value that is no text counts as empty, and nothing throws.
    folder.getChildFile ("cookies_depot.json").replaceWithText (R"({ "session": { "value": 5 }, "other": 3 })");
    EXPECT_EQ (ServerLogin (folder, "depot", "https://127.0.0.1:1").getCookieHeader(), "Cookie: other=; session=; ");

    // Header bytes that are not UTF-8 are read as Latin-1, whole: no character is lost or read past.
    const auto latin1 = Solvi::textFromOutside ("id=caf\xe9; Expires=Wed, 21 Oct 2026 07:28:00 GMT", 46);
    EXPECT_EQ (latin1.length(), 46);
    EXPECT_EQ (latin1[6], (juce::juce_wchar) 0xe9);
    next.storeCookies (latin1);
    EXPECT_EQ (next.getCookieHeader(), juce::String::fromUTF8 ("Cookie: id=caf\xc3\xa9; "));

    folder.getChildFile ("credentials_depot.json").replaceWithText ("garbage");
    ServerLogin broken (folder, "depot", "https://127.0.0.1:1");
    EXPECT_EQ (broken.getUsername(), "");
    EXPECT_EQ (broken.loginWithCookies ({}), -1) << "no credentials, no cookies file, nothing to send";
}
} // namespace

TEST (SignInOutcome, OnlyNoAnswerAtAllIsOffline)
{
    using Outcome = Solvi::SignInRetry::Outcome;
    // A status of 200 is not enough: with an error text from the server it counts as refused.
    // Without success, 401 and 403 are refusals, while 502 and 503 count as unreachable just like
    // code 0, where no HTTP answer came. The text alone does not decide, since the failed
    // connection has one too.
    struct Case
    {
        bool ok;
        int httpCode;
        const char* lastError;
        Outcome expected;
    } const cases[] = {
        { true, 200, "", Outcome::signedIn },
        { true, 200, "Wrong e-mail address or password.", Outcome::refused },
        { false, 401, "", Outcome::refused },
        { false, 403, "", Outcome::refused },
        { false, 0, "Couldn't connect to server", Outcome::unreachable },
        { false, 502, "", Outcome::unreachable },
        { false, 503, "", Outcome::unreachable },
    };
    for (const auto& c : cases)
    {
        Solvi::DownloadManager::DownloadResult result;
        result.ok = c.ok;
        result.httpCode = c.httpCode;
        EXPECT_EQ (Solvi::SignInRetry::classify (result, c.lastError), c.expected) << c.httpCode << " " << c.lastError;
    }
}
