// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/LoggingWindow.h"
#include "platform/Paths.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/screens/ModalLogin.h"

#include <gtest/gtest.h>

namespace
{
// Exercises the login panel inside a plain 1200 by 800 parent: which input it refuses by itself,
// when it tells its owner, and how its layout and focus react. Each submission the owner hears of
// arrives through the onSubmit callback and raises one shared counter. A submission leaves the
// panel disabled and waiting, so a test must enable it again, as an owner would after a refusal,
// before the next one can pass. Some tests call the panel directly, while others send keys through
// the native window and therefore need a display.
const juce::KeyPress returnKey { juce::KeyPress::returnKey };

class ModalLoginTest : public ::testing::Test
{
protected:
    ModalLoginTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        main.setSize (1200, 800);
        login.onSubmit = [this] { ++submissions; };
    }

    ~ModalLoginTest() override
    {
        // Runs in the destructor body, while the panel, its parent and the look-and-feel all still
        // exist.
        login.hide();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Declared first so that it is destroyed last, after the components that draw with it. JUCE
    // does not own the default look-and-feel, so the destructor also resets that pointer.
    GUI_LookAndFeel lookAndFeel;
    juce::Component main;
    Solvi::ModalLogin login { 1013 };
    int submissions = 0;
};

TEST_F (ModalLoginTest, FieldsAreCheckedBeforeTheOwnerHearsOfThem)
{
    const juce::String badEmail = "You must enter a valid email address";
    const juce::String badPassword = "You must enter a valid password";

    struct Case
    {
        const char* email;
        const char* password;
        // Empty when the pair must be accepted; every expectation in the loop is derived from
        // this.
        juce::String error;
    };

    const Case cases[] = {
        { "a@b.cc", "12345678", {} },
        { "first.last@example.com", "12345678", {} },
        { "a@b.c", "12345678", badEmail },        // one character after the dot
        { "ab.cc", "12345678", badEmail },        // no "@"
        { "@b.cc", "12345678", badEmail },        // nothing before the "@"
        { "a@b.cc\xc3\xa9", "12345678", {} },     // letters count, not bytes
        { "a@b.\xc3\xa9", "12345678", badEmail },
        { "a@b.cc", "1234567", badPassword },     // seven characters
    };

    login.show (main);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.email + juce::String (" / ") + c.password);
        // An accepted case leaves the panel disabled, so without this the next case would be
        // ignored. The old error set next shows that a new check replaces or clears whatever was
        // displayed.
        login.setEnabled (true);
        login.setError ("an earlier server error");
        login.setEmail (juce::CharPointer_UTF8 (c.email));
        login.passwordField.getEditor().setText (c.password);
        const auto before = submissions;

        // True for refused input as well: the panel consumes the key whenever it is enabled,
        // whatever the check says.
        EXPECT_TRUE (login.keyPressed (returnKey));

        EXPECT_EQ (login.getError(), c.error);
        EXPECT_EQ (submissions - before, c.error.isEmpty() ? 1 : 0);
        EXPECT_EQ (login.isEnabled(), c.error.isNotEmpty());
        EXPECT_EQ (login.waitCover.isVisible(), c.error.isEmpty()) << "the cover shows exactly while waiting";
        EXPECT_EQ (login.saveLogLink.isVisible(), c.error.isNotEmpty());
    }
}

TEST_F (ModalLoginTest, ReturnInAFieldSubmitsLikeAClickButNotWhileWaiting)
{
    SOLVI_REQUIRE_DISPLAY();

    // Creates the native peer through which the keys are sent below; getPeer() would return null
    // without it.
    main.addToDesktop (0);
    main.setVisible (true);

    // Both fields are filled before show(), which must keep the address but drop the old password.
    login.setEmail ("user@example.com");
    login.passwordField.getEditor().setText ("left over from last time");
    login.show (main);

    EXPECT_TRUE (login.getPassword().isEmpty());
    ASSERT_TRUE (login.passwordField.getEditor().hasKeyboardFocus (false)) << "the e-mail is known, the password is next";

    // The key goes where the user types: the password field, which must pass it on.
    login.passwordField.getEditor().insertTextAtCaret ("12345678");
    main.getPeer()->handleKeyPress (returnKey);
    EXPECT_EQ (submissions, 1);
    EXPECT_FALSE (login.isEnabled());

    // Tries both routes while disabled. The direct call now returns false, so the key is left
    // unconsumed and nothing is submitted.
    main.getPeer()->handleKeyPress (returnKey);
    EXPECT_FALSE (login.keyPressed (returnKey));
    EXPECT_EQ (submissions, 1) << "waiting for the server";

    // The owner's answer to a refusal.
    login.clearPassword();
    login.setError ("Wrong e-mail or password");
    login.setEnabled (true);
    EXPECT_FALSE (login.waitCover.isVisible());
    EXPECT_TRUE (login.errorBox.hasKeyboardFocus (false));

    login.passwordField.getEditor().setText ("87654321");
    login.submitButton.triggerClick();
    // triggerClick() only posts a message, so the loop has to run before the counter can change.
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([this] { return submissions == 2; }, 2000));
    EXPECT_EQ (login.getPassword(), "87654321");
}

TEST_F (ModalLoginTest, APanelShownBeforeItsWindowIsOnTheScreenTakesTheFocusOnceTheWindowHasIt)
{
    SOLVI_REQUIRE_DISPLAY();

    // As on a start with the agreement accepted: the panel comes before the window shows.
    login.show (main);
    main.addToDesktop (0);
    main.setVisible (true);

    // The X server gives the window the focus (a window manager does, or a click); the
    // framework hands it to what it finds first in the window.
    auto& email = login.emailField.getEditor();
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&]
                                                 {
                                                     if (! email.hasKeyboardFocus (false))
                                                         main.getPeer()->handleFocusGain();
                                                     return email.hasKeyboardFocus (false);
                                                 },
                                                 5000));

    // Sends each character to the window rather than to a field, so the text lands wherever the
    // focus is. If Tab failed to move it, the address would swallow the password and the checks
    // below would fail.
    const auto type = [this] (const juce::String& text)
    {
        for (const auto c : text)
            main.getPeer()->handleKeyPress (juce::KeyPress (c, {}, c));
    };
    type ("user@example.com");
    main.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    type ("12345678");
    main.getPeer()->handleKeyPress (returnKey);

    EXPECT_EQ (login.getEmail(), "user@example.com");
    EXPECT_EQ (login.getPassword(), "12345678");
    EXPECT_EQ (submissions, 1);
}

TEST_F (ModalLoginTest, ALongErrorGrowsThePanelAndItsLinkSavesTheSupportFile)
{
    Solvi::test::Sandbox sandbox;
    login.show (main);
    EXPECT_EQ (login.getHeight(), Solvi::ModalLogin::heightWithoutError);

    login.setError ("Short");
    const auto oneLine = login.getHeight();
    login.setError (juce::String::repeatedString ("The server could not be reached. ", 8));
    EXPECT_GT (login.getHeight(), oneLine);
    // The panel follows the box pixel by pixel: a box 40 high gives 650, which is 70 more than the
    // 580 without an error.
    EXPECT_EQ (login.getHeight(), login.errorBox.getHeight() + 610);
    EXPECT_EQ (login.saveLogLink.getY(), login.errorBox.getBottom() + 10);
    EXPECT_LE (login.saveLogLink.getBottom(), login.submitButton.getY()) << "the link stays above the button row";
    EXPECT_EQ (login.getBounds().getCentre(), main.getLocalBounds().getCentre()) << "re-centred";

    Solvi::getLogWindow (login).setName ("Solvi Depot logging window");
    login.saveLogLink.triggerClick();
    const auto file = Solvi::Paths::desktop().getChildFile ("Solvi Depot Support Info.txt");
    ASSERT_TRUE (Solvi::test::pumpMessagesUntil ([&] { return file.existsAsFile(); }, 2000));

    // An empty error undoes the whole layout change, not just the text.
    login.setError ({});
    EXPECT_EQ (login.getHeight(), 580);
    EXPECT_FALSE (login.errorBox.isVisible());
    EXPECT_FALSE (login.saveLogLink.isVisible());
}

TEST_F (ModalLoginTest, RevealingTwiceHidesThePasswordWithStarsAndKeepsTheCaret)
{
    auto& editor = login.passwordField.getEditor();
    EXPECT_EQ (editor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

    editor.setText ("secret-password");
    editor.setCaretPosition (6);

    // The synchronous notification runs the button's handler before the call returns, so no
    // message loop is needed. A password character of 0 makes JUCE show plain text.
    login.revealButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (editor.getPasswordCharacter(), 0);

    login.revealButton.setToggleState (false, juce::sendNotificationSync);
    // Hiding again sets a star, not the bullet the field started with, so the two hidden states
    // differ.
    EXPECT_EQ (editor.getPasswordCharacter(), (juce::juce_wchar) '*');
    EXPECT_EQ (editor.getText(), "secret-password");
    EXPECT_EQ (editor.getCaretPosition(), 6);
}
} // namespace
