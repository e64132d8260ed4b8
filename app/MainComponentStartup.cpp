// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up sequence: write access, self-update, the agreement, sign-in and the checks of
// the content folders once the catalog is there.
#include "app/MainComponent.h"

#include "diagnostics/Logging.h"
#include "modules/Network/ServerAddresses.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "settings/EulaHash.h"
#include "ui/toolkit/DocumentStyle.h"
#include "ui/screens/EmbeddedTexts.h"

// Runs the steps from launch to a loaded catalog, handing on through callbacks because downloads
// and dialogs answer later. checkForUpdates() goes on to loginUser() when there is nothing to
// install. loginUser() tries the stored cookies only if the stored agreement hash matches;
// otherwise the agreement dialog comes first and leads back to checkForUpdates(). Sign-in ends in
// the message "load_data" or "show_login". Network and timer callbacks hold a SafePointer and do
// nothing once the component is gone.
bool MainComponent::checkWriteAccess()
{
    const auto folder = Solvi::Paths::publicDocuments().getChildFile ("Solvi");
    // The result is not looked at: a folder that could not be created is left to the writability
    // test below.
    folder.createDirectory();

    if (Solvi::isFolderWritable (folder))
        return true;

    Solvi::log ("No write access to public documents folder: " + folder.getFullPathName(), Solvi::logError);
    showDialog ("Error",
                "Solvi Depot does not have write access to *{file}*.\n\nPlease fix file permissions and restart Solvi Depot.",
                " Exit ", [this] (int) { quitApplication(); }, false, { { "file", folder.getFullPathName() } });
    // Returned while the dialog is still unanswered, so the caller must stop the sequence on
    // false; the program quits only when "Exit" is pressed.
    return false;
}

void MainComponent::checkForUpdates()
{
    autoUpdater.checkForUpdatesAsync ([weak = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& version)
    {
        if (weak == nullptr)
            return;

        // An empty version means there is nothing to install, and the start-up goes on to sign-in.
        if (version.isEmpty())
        {
            weak->loginUser();
            return;
        }

        weak->showDialog ("Update", "Solvi Depot will now update to version " + version, " Continue",
                          [weak, version] (int)
                          {
                              if (weak != nullptr)
                                  weak->installUpdates (version);
                          });
    });
}

void MainComponent::installUpdates (const juce::String& version)
{
    showDialog ("Update", "Updating to version " + version + "...", {});
    autoUpdater.updateNowAsync ([weak = juce::Component::SafePointer<MainComponent> (this)] (bool succeeded)
    {
        if (weak != nullptr && ! succeeded)
            weak->errorReported ("Update has failed to download");
    });
}

void MainComponent::loginUser()
{
    // Without a stored value the comparison is against 0. A changed agreement text has a new hash,
    // so the user is asked again.
    if (Solvi::eulaHash (Solvi::EmbeddedTexts::eula()) != settings.get ("/eula_version", 0))
    {
        eulaPending = true;
        triggerAsyncUpdate();
        return;
    }

    signInWithStoredCookies();
}

void MainComponent::signInWithStoredCookies()
{
    const auto id = serverLogin.loginWithCookies ([weak = juce::Component::SafePointer<MainComponent> (this)]
                                                  (const Solvi::DownloadManager::DownloadResult& result)
    {
        // A finished request is not enough: the session must also have recorded no error, or the
        // sign-in dialog is shown.
        if (weak != nullptr)
            weak->sendActionMessage (result.ok && weak->serverLogin.getLastError().isEmpty() ? "load_data" : "show_login");
    });

    // A negative id is answered here with the sign-in dialog, without relying on the callback.
    if (id < 0)
        sendActionMessage ("show_login");
}

void MainComponent::handleAsyncUpdate()
{
    if (! eulaPending)
        return;

    // Cleared before the dialog opens, so a further async update does nothing until loginUser()
    // asks again.
    eulaPending = false;
    showEulaDialog();
}

void MainComponent::showEulaDialog()
{
    // Unticked at each showing, so a return from the error dialog needs a fresh tick.
    acceptToggle.setToggleState (false, juce::dontSendNotification);
    showMarkdownInDialog ("EULA", Solvi::EmbeddedTexts::eula(), " Decline | Proceed ", [this] (int answer)
    {
        if (answer == 0)
        {
            quitApplication();
            return;
        }

        if (! acceptToggle.getToggleState())
        {
            // The error opens from a later event, not from inside the answer of the dialog that is
            // just closing. Its "OK" leads back to the agreement in the same way.
            juce::Timer::callAfterDelay (50, [weak = juce::Component::SafePointer<MainComponent> (this)]
            {
                if (weak != nullptr)
                    weak->showEulaError();
            });
            return;
        }

        // Must be the same hash that loginUser() compares. With it stored, the update check that
        // follows passes loginUser() and reaches the cookie sign-in.
        settings.set ("/eula_version", Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));
        settings.save();
        // The update check signs in when it finds nothing; signing in here as well would
        // load the catalog twice.
        Solvi::log ("Checking for updates of Solvi Depot", Solvi::logInfo);
        checkForUpdates();
    });

    // Added only now, because showMarkdownInDialog() clears the dialog's components first. The
    // second layout call then sizes the toggle as well.
    auto& dialog = getDialog();
    dialog.addSpacer (25);
    dialog.addComponent (&acceptToggle, true);
    layoutDialogExtras();
}

void MainComponent::showEulaError()
{
    showDialog ("EULA", "You must accept the EULA to continue", " OK ", [this] (int)
    {
        juce::Timer::callAfterDelay (50, [weak = juce::Component::SafePointer<MainComponent> (this)]
        {
            if (weak != nullptr)
                weak->showEulaDialog();
        });
    });
}

void MainComponent::showMarkdownInDialog (const juce::String& title, const juce::String& markdown,
                                          const juce::String& buttons, std::function<void (int)> callback)
{
    markdownViewer.setStyle (Solvi::documentStyle (getLookAndFeel()));
    markdownViewer.setText (markdown);

    showDialog (title, {}, buttons, [this, callback = std::move (callback)] (int answer)
    {
        auto& dialog = getDialog();
        dialog.onLayout = nullptr;
        dialog.clearComponents();
        callback (answer);
    });

    auto& dialog = getDialog();
    dialog.clearComponents();
    dialog.setMargins (50, 50);
    dialog.addComponent (&markdownViewer, true);
    dialog.onLayout = [this] { layoutDialogExtras(); };
    layoutDialogExtras();
}

void MainComponent::layoutDialogExtras()
{
    markdownViewer.setSize (juce::jmax (0, getWidth() - 400), juce::jmax (0, getHeight() - 400));
    // A window 1113 wide gives a toggle of 313; at 800 or less the width is 0.
    acceptToggle.setSize (juce::jmax (0, getWidth() - 800), 25);
}

void MainComponent::submitLogin()
{
    serverLogin.loginWithCredentials (login.getEmail(), login.getPassword(), {},
                                      [weak = juce::Component::SafePointer<MainComponent> (this)]
                                      (const Solvi::DownloadManager::DownloadResult& result)
    {
        if (weak == nullptr)
            return;

        auto& self = *weak;
        if (result.ok && self.serverLogin.getLastError().isEmpty())
        {
            // Posted in this order, so the sign-in dialog goes before the products are loaded.
            self.sendActionMessage ("hide_login");
            self.sendActionMessage ("load_data");
            return;
        }

        // The session's own error text comes first; the connection message covers a failure that
        // left none.
        auto error = self.serverLogin.getLastError();
        if (error.isEmpty())
            error = "Unable to connect to " + juce::URL (Solvi::contentServerUrl()).getDomain();

        self.login.clearPassword();
        self.login.setError (error);
        // The address stays in the field and only the password is cleared, so the user can try
        // again at once.
        self.login.setEnabled (true);
    });
}
