// SPDX-License-Identifier: GPL-3.0-or-later
// The main component in this process, against the reference server: the start-up flow,
// the action messages and the user menu, judged by what the dialogs and pages show.
#include "app/MainComponent.h"
#include "diagnostics/Logging.h"
#include "ui/screens/LoggingWindow.h"
#include "platform/Paths.h"
#include "ui/screens/EmbeddedTexts.h"
#include "settings/EulaHash.h"
#include "support/MessageLoop.h"
#include "support/ReferenceServer.h"
#include "support/Sandbox.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::test::pumpMessagesUntil;

// Each test gets a fresh sandbox, settings file object and look and feel, but no component until
// it calls open(). A test that needs the reference server starts it and calls setEnvironment()
// before that, so the component is built with the server's environment in place.
class MainComponentTest : public ::testing::Test
{
protected:
    MainComponentTest() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    // The component goes first, while the look and feel it draws with is still the default and
    // still alive. Left to the member destructors, it would outlive the reset of the default
    // below.
    ~MainComponentTest() override
    {
        main.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Settings as a user who accepted today's agreement (or, with `accepted` false, none). */
    void open (bool accepted = true)
    {
        // The file has to be set before the hash is stored. With `accepted` false whatever a test
        // has already stored under the key is left alone.
        settings.setFile (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        if (accepted)
            settings.set ("/eula_version", Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));

        main = std::make_unique<MainComponent> (settings);
        main->setSize (1400, 1000);
    }

    Solvi::ModalDialog& dialog() { return main->getDialog(); }

    // Waits for the title as well as for visibility, because one dialog object serves message
    // after message: the previous one may still be on screen when the next is asked for.
    bool dialogShows (const juce::String& title, int timeoutMs = 5000)
    {
        return pumpMessagesUntil ([&] { return dialog().isShown() && dialog().getTitle() == title; }, timeoutMs);
    }

    // A sign-in dialog that is shown but disabled does not count; callers go on to use its fields
    // and button.
    bool loginShown (int timeoutMs = 10000)
    {
        return pumpMessagesUntil ([&] { return main->getLogin().isShown() && main->getLogin().isEnabled(); }, timeoutMs);
    }

    // Signs in through the dialog's own fields and button. triggerClick() only posts the click, so
    // nothing has been sent when this returns and the caller must pump messages to see a result.
    void signIn (const juce::String& email, const juce::String& password)
    {
        auto& login = main->getLogin();
        login.setEmail (email);
        login.passwordField.getEditor().setText (password);
        login.submitButton.triggerClick();
    }

    // The order of these members matters: they are destroyed from the bottom up, so the component
    // goes before the settings and look and feel it uses, and the sandbox goes last.
    Solvi::test::Sandbox sandbox;
    GUI_LookAndFeel lookAndFeel;
    Solvi::JsonFile settings;
    std::unique_ptr<MainComponent> main;
};

//==============================================================================
TEST_F (MainComponentTest, ActionMessagesDoWhatTheirTableSays)
{
    Solvi::test::ReferenceServer server;
    ASSERT_TRUE (server.ok());
    server.setEnvironment();
    open();
    ASSERT_TRUE (loginShown()) << "no stored session: the sign-in dialog";
    // Hidden here so that the loop below can tell a sign-in dialog brought up by a message from
    // the one of the start-up.
    main->getLogin().hide();

    // Messages that must change nothing: dialog, page, progress and sign-in stay as they are.
    const auto pageBefore = main->getCurrentPage();
    for (const auto* message : { "flash:queued:1001", "flash:installed:1001", "scroll:400", "data_loaded", "unknown" })
    {
        main->actionListenerCallback (message);
        // Gives anything the message posted time to run; checking at once would miss a dialog that
        // opens asynchronously.
        Solvi::test::pumpMessagesFor (50);
        EXPECT_FALSE (dialog().isShown()) << message;
        EXPECT_FALSE (main->getLogin().isShown()) << message;
        EXPECT_EQ (main->getCurrentPage(), pageBefore) << message;
        EXPECT_EQ (main->getProgress(), 0.0) << message;
    }

    main->actionListenerCallback ("firstrun:start");
    ASSERT_TRUE (dialogShows ("First Run"));
    EXPECT_EQ (main->getProgressBar().getParentComponent(), &dialog()) << "the bar sits in the dialog";
    main->actionListenerCallback ("firstrun:status:0.5");
    EXPECT_DOUBLE_EQ (main->getProgress(), 0.5);
    main->actionListenerCallback ("firstrun:status:1:0.25");
    EXPECT_DOUBLE_EQ (main->getProgress(), 0.25) << "the number after the last colon";

    struct Case
    {
        const char* message;
        const char* title;
        const char* text;
    };
    // Neighbouring cases have different titles, so a dialog left from the case before cannot
    // satisfy the wait. In the first, cutting at the first colon after the prefix would leave
    // "b/Zorvan Library:Failed to..." and cutting at the last only " permission denied"; the
    // expected text begins at "Failed".
    const Case shown[] = {
        // The folder before the text has colons of its own; exactly the text is shown.
        { "permission_error:/home/a:b/Zorvan Library:Failed to download *Bass Pack*: permission denied",
          "File Permission Error", "Failed to download *Bass Pack*: permission denied" },
        { "install:start:Zorvan", "Install", "Installing Zorvan" },
        { "fix:start", "File Permissions", "Fixing file permissions, please wait." },
    };
    for (const auto& c : shown)
    {
        main->actionListenerCallback (c.message);
        ASSERT_TRUE (dialogShows (c.title)) << c.message;
        EXPECT_EQ (dialog().getText(), c.text) << c.message;
    }

    for (const auto* closing : { "install:finished", "fix:finished", "verifycontent:ok" })
    {
        // No messages are pumped between the start and the closing message, so the closing one is
        // handled while the dialog may still be on its way.
        main->actionListenerCallback ("install:start:Zorvan");
        main->actionListenerCallback (closing);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! dialog().isShown(); }, 2000))
            << closing << " closes a dialog even when it arrives before the dialog appeared";
        // A second look after the dialog has gone: a showing still queued would bring it back
        // within this time.
        Solvi::test::pumpMessagesFor (50);
        EXPECT_FALSE (dialog().isShown()) << closing;
    }
    EXPECT_EQ (main->getCurrentPage(), pageBefore) << "verifycontent:ok only closes the dialog";

    main->actionListenerCallback ("verifycontent:fail: no library folder");
    EXPECT_EQ (main->getCurrentPage(), -2) << "a failed check opens the settings page";
}

TEST_F (MainComponentTest, NoWriteAccessToTheDocumentsFolderOffersOnlyExit)
{
    if (Solvi::test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root writes everywhere");

    const auto documents = Solvi::Paths::publicDocuments();
    documents.createDirectory();
    documents.getChildFile ("Solvi").createDirectory();
    // Mode 0500 lets the owner list and enter the folder but not write in it. It must exist and be
    // locked before open(), since the access check is part of the start-up.
    ASSERT_EQ (chmod (documents.getChildFile ("Solvi").getFullPathName().toRawUTF8(), 0500), 0);

    open();
    ASSERT_TRUE (dialogShows ("Error"));
    EXPECT_EQ (dialog().getText(), "Solvi Depot does not have write access to *"
                                       + documents.getChildFile ("Solvi").getFullPathName()
                                       + "*.\n\nPlease fix file permissions and restart Solvi Depot.");
    EXPECT_EQ (dialog().getLabels(), juce::StringArray { "Exit" });

    // That something does not appear cannot be waited for, so the start-up gets half a second in
    // which to go wrong.
    Solvi::test::pumpMessagesFor (500);
    EXPECT_FALSE (main->getLogin().isShown()) << "nothing else of the start-up runs";
    // Gives the owner write access again, without which nothing in the folder could be created or
    // removed.
    chmod (documents.getChildFile ("Solvi").getFullPathName().toRawUTF8(), 0700);
}

TEST_F (MainComponentTest, TheAgreementMustBeTickedBeforeSignIn)
{
    Solvi::test::ReferenceServer server;
    ASSERT_TRUE (server.ok());
    server.setEnvironment();
    // An agreement accepted once, in other words: the text has changed since.
    settings.setFile (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
    // The hash of another text stands for an outdated acceptance. open (false) must follow, as the
    // default would overwrite it with today's hash and no agreement would be shown.
    settings.set ("/eula_version", Solvi::eulaHash ("an earlier agreement"));
    open (false);

    ASSERT_TRUE (dialogShows ("EULA", 10000));
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Decline", "Proceed" }));
    // Buttons are pressed by their index in the labels: 1 is Proceed, here with the box still
    // unticked.
    dialog().pressButton (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog().isShown() && dialog().getText() == "You must accept the EULA to continue"; }, 2000));
    dialog().pressButton (0);
    // Two labels tell the agreement from the notice that was just dismissed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dialog().isShown() && dialog().getLabels().size() == 2; }, 2000))
        << "the agreement again";
    EXPECT_FALSE (main->getLogin().isShown());

    auto* toggle = dynamic_cast<juce::ToggleButton*> (dialog().findChildWithID ("accept"));
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getToggleState()) << "every showing starts unticked";
    // The click is only posted, so messages are pumped before Proceed is pressed; otherwise the
    // box would still count as unticked and the notice would come again.
    toggle->triggerClick();
    Solvi::test::pumpMessagesFor (20);
    dialog().pressButton (1);
    ASSERT_TRUE (loginShown());
    // Accepting replaces the outdated hash in the same settings object the component was given.
    EXPECT_EQ (settings.get ("/eula_version", 0), Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));
}

TEST_F (MainComponentTest, SignInShowsTheServersRefusalThenLoadsTheCatalogAndSignsOut)
{
    Solvi::test::ReferenceServer server;
    ASSERT_TRUE (server.ok());
    server.setEnvironment();
    open();
    ASSERT_TRUE (loginShown());
    auto& login = main->getLogin();

    signIn (server.email(), "wrong password");
    // Enabled alone would be true at once, since the click is still queued at this point; the
    // error text shows that the answer has come.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return login.isEnabled() && login.getError().isNotEmpty(); }, 10000));
    EXPECT_TRUE (login.getPassword().isEmpty()) << "a refused password is cleared";
    EXPECT_EQ (login.getError(), main->getServerLogin().getLastError()) << "the server's own message";

    signIn (server.email(), server.password());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! login.isShown(); }, 10000));
    // Checked without pumping in between, because the catalog may arrive with the next messages.
    EXPECT_TRUE (main->getLoadingScreen().isVisible()) << "the loading screen while the catalog comes";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return main->getSidebar().getNumFamilyButtons() > 0; }, 20000));
    EXPECT_EQ (main->getSidebar().getNumFamilyButtons(), main->getProductManager().getFamilies().size());
    EXPECT_EQ (main->getSidebar().getFamilyButton (0)->getButtonText(), main->getProductManager().getFamilies()[0]);
    EXPECT_TRUE (main->getAvatar().getTooltip().contains (server.email()));

    main->actionListenerCallback ("logout");
    ASSERT_TRUE (dialogShows ("Logout"));
    EXPECT_EQ (dialog().getText(), "Logout successful.");
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Login again", "Exit" }));
    dialog().pressButton (0);
    ASSERT_TRUE (loginShown());
    EXPECT_EQ (login.getEmail(), juce::String (server.email())) << "the stored address is offered again";
}

TEST_F (MainComponentTest, UserMenuTogglesTheLogWindowAndShowsTheVersionHistory)
{
    Solvi::test::ReferenceServer server;
    ASSERT_TRUE (server.ok());
    server.setEnvironment();
    open();
    ASSERT_TRUE (loginShown());
    main->getLogin().hide();

    // Builds the menu anew on each call, so ticks show the present state. A separator becomes "-"
    // and a ticked item gets " [x]" after its text.
    const auto itemTexts = [this]
    {
        juce::StringArray texts;
        const auto menu = main->createUserMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "-" : it.getItem().text + (it.getItem().isTicked ? " [x]" : ""));
        return texts;
    };
    EXPECT_EQ (itemTexts(), (juce::StringArray { "Check for updates", "Show version history", "Show log window", "-",
                                                 "Show Licensing Information", "-", "Log out" }));

    // Runs an item's action directly, without opening the menu. It matches the plain text without
    // the tick mark, so the same name both shows and hides the log window; a name that is not
    // found does nothing, and the checks after it fail.
    const auto pick = [this] (const juce::String& text)
    {
        const auto menu = main->createUserMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action != nullptr)
                it.getItem().action();
    };
    pick ("Show log window");
    EXPECT_TRUE (Solvi::getLogWindow (*main).isVisible());
    EXPECT_TRUE (itemTexts().contains ("Show log window [x]"));
    pick ("Show log window");
    EXPECT_FALSE (Solvi::getLogWindow (*main).isVisible());

    pick ("Show Licensing Information");
    ASSERT_TRUE (dialogShows ("Licensing Information"));
    dialog().pressButton (0);
    // The licensing dialog must be gone before the next step, which counts the open modals.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialog().isShown(); }, 2000));

    pick ("Show version history");
    // The history comes in a dialog of its own, not the one dialog() returns, so it is looked up
    // in the list of open modals.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Solvi::Modal::getOpenModals().size() == 1; }, 10000));
    auto* history = dynamic_cast<Solvi::ModalDialog*> (Solvi::Modal::getOpenModals().getFirst());
    ASSERT_NE (history, nullptr);
    EXPECT_EQ (history->getTitle(), "Version History") << history->getText();
    auto* viewer = history->findChildWithID ("version history");
    ASSERT_NE (viewer, nullptr);
    EXPECT_TRUE (dynamic_cast<Solvi::MarkdownViewerComponent*> (viewer)->getDocumentText().contains ("3.0.23"));
    history->pressButton (0);
    EXPECT_TRUE (Solvi::Modal::getOpenModals().isEmpty());
}

TEST_F (MainComponentTest, QuitDuringWorkAsksFirst)
{
    // No server and no download are needed: the question is asked by a direct call, and only the
    // answer Continue, button 0, is tried.
    open();
    main->askUserToQuit();
    ASSERT_TRUE (dialogShows ("Quit"));
    EXPECT_EQ (dialog().getText(), "Downloads are currently in progress. Would you like to cancel and exit?");
    EXPECT_EQ (dialog().getLabels(), (juce::StringArray { "Continue", "Exit" }));
    dialog().pressButton (0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! dialog().isShown(); }, 2000)) << "Continue does nothing more";
}
} // namespace
