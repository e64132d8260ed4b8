// SPDX-License-Identifier: GPL-3.0-or-later
// The user menu behind the avatar and what its items open.
#include "app/MainComponent.h"

#include "diagnostics/Logging.h"
#include "diagnostics/LoggingWindow.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/VersionHistory.h"
#include "ui/EmbeddedTexts.h"

juce::PopupMenu MainComponent::createUserMenu()
{
    auto& logWindow = Solvi::getLogWindow (*this);
    juce::PopupMenu menu;
    menu.addItem ("Check for updates", [this] { sendActionMessage ("load_data"); });
    menu.addItem ("Show version history", [this] { showVersionHistory(); });
    menu.addItem ("Show log window", true, logWindow.isVisible(), [this]
    {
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
                                        if (weak != nullptr)
                                            weak->setState (juce::Button::buttonNormal);
                                    });
}

void MainComponent::showVersionHistory()
{
    // Read off the message thread: the window stays alive while the server answers.
    Solvi::fetchVersionHistory ("depot", SOLVI_APP_VERSION,
                                [weak = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& markdown)
    {
        if (weak == nullptr)
            return;

        auto& self = *weak;
        self.versionDialog.reset();

        if (markdown.isEmpty())
        {
            self.versionDialog = std::make_unique<Solvi::ModalDialog> (
                "Error", "Can not connect to *" + juce::URL (Solvi::accountServerUrl()).getDomain() + "*.",
                juce::StringArray { "OK" });
            self.versionDialog->show (self, [] (int) {});
            return;
        }

        self.versionViewer = std::make_unique<Solvi::MarkdownViewerComponent> (markdown);
        self.versionViewer->setComponentID ("version history");
        self.versionViewer->setStyle (documentStyle (self.getLookAndFeel()));
        self.versionDialog = std::make_unique<Solvi::ModalDialog> ("Version History", juce::String(), juce::StringArray { "OK" });
        self.versionDialog->setMargins (50, 50);
        self.versionDialog->addComponent (self.versionViewer.get(), true);
        self.versionDialog->addSpacer (5);
        self.versionDialog->onLayout = [weak]
        {
            if (weak != nullptr)
                weak->versionViewer->setSize (juce::jmax (0, weak->getWidth() - 400), juce::jmax (0, weak->getHeight() - 400));
        };
        Solvi::log ("Dialog \"Version History\": " + juce::String (markdown.length()) + " characters", Solvi::logInfo);
        self.versionDialog->show (self, [] (int) {});
    });
}

void MainComponent::showLicensingInformation()
{
    showMarkdownInDialog ("Licensing Information", Solvi::EmbeddedTexts::licensingInformation(), " OK ", [] (int) {});
}

void MainComponent::showLogout()
{
    showDialog ("Logout", "Logout successful.", "Login again | Exit", [this] (int answer)
    {
        if (answer == 0)
            sendActionMessage ("show_login");
        else
            quitApplication();
    });
}
