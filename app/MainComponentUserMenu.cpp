// SPDX-License-Identifier: GPL-3.0-or-later
// The user menu behind the avatar and what its items open.
#include "app/MainComponent.h"

#include "ui/screens/VersionHistoryDialog.h"
#include "ui/screens/LoggingWindow.h"
#include "ui/toolkit/DocumentStyle.h"
#include "ui/screens/EmbeddedTexts.h"
#include "SolviVersion.h"

// Builds the avatar's menu afresh for each opening, so its entries and tick match the state at
// that moment. An item either opens a dialog or posts an action message, which
// actionListenerCallback then handles; "logout" comes back from there to showLogout.
juce::PopupMenu MainComponent::createUserMenu()
{
    auto& logWindow = Solvi::getLogWindow (*this);
    juce::PopupMenu menu;
    // Offline, the catalog can only come after a sign-in: asking for it tries that first.
    if (startup.isOffline())
    {
        // A disabled entry that only tells the state; the one below it does the work.
        menu.addItem ("Offline: signing in again", false, false, [] {});
        menu.addItem ("Check for updates", [this] { startup.retrySignInNow(); });
    }
    else
    {
        menu.addItem ("Check for updates", [this] { sendActionMessage ("load_data"); });
    }
    menu.addItem ("Show version history", [this] { showVersionHistory(); });
    menu.addItem ("Show log window", true, logWindow.isVisible(), [this]
    {
        // Visibility is read again at the click, since the log window may have been closed while
        // the menu was open.
        auto& window = Solvi::getLogWindow (*this);
        window.setVisible (! window.isVisible());
    });
    menu.addSeparator();
    menu.addItem ("Show Licensing Information", [this] { showLicensingInformation(); });
    menu.addSeparator();
    menu.addItem ("Log out", [this] { sendActionMessage ("logout"); });
    return menu;
}

void MainComponent::showUserMenu()
{
    createUserMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&avatar),
                                    [weak = juce::Component::SafePointer<GUI_Avatar> (&avatar)] (int)
                                    {
                                        // Called when the menu closes, with or without a choice;
                                        // the avatar may be gone by then.
                                        if (weak != nullptr)
                                            weak->setState (juce::Button::buttonNormal);
                                    });
}

void MainComponent::showVersionHistory()
{
    VersionHistoryDialog::show (*this, "depot", SOLVI_APP_VERSION, Solvi::documentStyle (getLookAndFeel()));
}

void MainComponent::showLicensingInformation()
{
    showMarkdownInDialog ("Licensing Information", Solvi::EmbeddedTexts::licensingInformation(), " OK ", [] (int) {});
}

void MainComponent::showLogout()
{
    showDialog ("Logout", "Logout successful.", "Login again | Exit", [this] (int answer)
    {
        // Only 0, "Login again", returns to the sign-in; any other answer ends the program without
        // a further question.
        if (answer == 0)
            sendActionMessage ("show_login");
        else
            quitApplication();
    });
}
