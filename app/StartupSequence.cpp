// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartupSequence.h"

#include "app/MainComponent.h"
#include "diagnostics/Logging.h"
#include "modules/Network/ServerAddresses.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "settings/EulaHash.h"
#include "ui/screens/EmbeddedTexts.h"

// Takes the window from opened to signed in as a chain of callbacks. start() checks write access,
// may show the stored catalog and asks for an update; when there is none, the agreement is checked
// and then the stored session is tried. A session the server refuses ends at the sign-in panel, an
// unreachable server in offline mode, where the retry reports to the same signInAnswered() as the
// first try. The window, settings, login and updater are held by reference and must outlive this
// object. The update, login and timer callbacks hold a weak reference and give up once the object
// is gone.
StartupSequence::StartupSequence (MainComponent& w, Solvi::JsonFile& s, Solvi::ServerLogin& login, AutoUpdater& updater)
    : window (w), settings (s), serverLogin (login), autoUpdater (updater)
{
    acceptToggle.setComponentID ("accept");
    window.getLogin().onSubmit = [this] { submitSignIn(); };
}

StartupSequence::~StartupSequence() = default;

void StartupSequence::start()
{
    // A failed check ends the chain here, with its error dialog open: no update check and no
    // sign-in follow.
    if (! checkWriteAccess())
        return;

    showStoredCatalog();
    Solvi::log ("Checking for updates of Solvi Depot", Solvi::logInfo);
    checkForUpdates();
}

//==============================================================================
bool StartupSequence::checkWriteAccess()
{
    const auto folder = Solvi::Paths::publicDocuments().getChildFile ("Solvi");
    // The result of the creation is ignored; the writability test below decides.
    folder.createDirectory();

    if (Solvi::isFolderWritable (folder))
        return true;

    Solvi::log ("No write access to public documents folder: " + folder.getFullPathName(), Solvi::logError);
    window.showDialog ("Error",
                       "Solvi Depot does not have write access to *{file}*.\n\nPlease fix file permissions and restart Solvi Depot.",
                       " Exit ", [this] (int) { window.quitApplication(); }, false, { { "file", folder.getFullPathName() } });
    return false;
}

void StartupSequence::checkForUpdates()
{
    // The answer may come after this object is gone, so the weak reference is tested here and
    // again in the dialog's callback, which runs only when the user presses the button.
    autoUpdater.checkForUpdatesAsync ([weak = juce::WeakReference<StartupSequence> (this)] (const juce::String& version)
    {
        if (weak == nullptr)
            return;

        // An empty version means there is nothing to install, and the chain goes on to the
        // agreement. With a version it waits for Continue and then installs, so neither the
        // agreement nor the sign-in is reached on that path.
        if (version.isEmpty())
        {
            weak->askForAgreementOrSignIn();
            return;
        }

        weak->window.showDialog ("Update", "Solvi Depot will now update to version " + version, " Continue",
                                 [weak, version] (int)
                                 {
                                     if (weak != nullptr)
                                         weak->installUpdate (version);
                                 });
    });
}

void StartupSequence::installUpdate (const juce::String& version)
{
    window.showDialog ("Update", "Updating to version " + version + "...", {});
    autoUpdater.updateNowAsync ([weak = juce::WeakReference<StartupSequence> (this)] (bool succeeded)
    {
        // Only a failed download is handled here; after a success this sequence takes no further
        // step.
        if (weak != nullptr && ! succeeded)
            weak->window.errorReported ("Update has failed to download");
    });
}

bool StartupSequence::agreementAccepted() const
{
    // Acceptance is stored as the hash of the text, so a changed agreement no longer matches and
    // is asked again. A setting never written reads as 0 and counts as not accepted, unless the
    // text itself hashes to 0.
    return Solvi::eulaHash (Solvi::EmbeddedTexts::eula()) == settings.get ("/eula_version", 0);
}

void StartupSequence::showStoredCatalog()
{
    // With a stored session the catalog of its account shows at once, before the update
    // check, the sign-in and the catalog's request have been answered; without one, or
    // before the agreement, nothing is shown that a sign-in has not allowed.
    if (agreementAccepted() && ! serverLogin.getCookies().empty())
        window.getProductManager().showStoredCatalog (serverLogin.getUsername());
}

void StartupSequence::askForAgreementOrSignIn()
{
    if (! agreementAccepted())
    {
        // Opens the agreement from handleAsyncUpdate() on a later pass of the message loop, not
        // inside the update check's callback. Several triggers before that pass result in one
        // call.
        triggerAsyncUpdate();
        return;
    }

    signInWithStoredSession();
}

void StartupSequence::handleAsyncUpdate()
{
    showAgreement();
}

//==============================================================================
void StartupSequence::showAgreement()
{
    // The same toggle serves every showing, so a tick left from an earlier one is cleared.
    acceptToggle.setToggleState (false, juce::dontSendNotification);
    window.showMarkdownInDialog ("EULA", Solvi::EmbeddedTexts::eula(), " Decline | Proceed ", [this] (int answer)
    {
        // Answers count the buttons from the left: 0 is Decline, anything else goes on as Proceed.
        if (answer == 0)
        {
            window.quitApplication();
            return;
        }

        if (! acceptToggle.getToggleState())
        {
            // The refusal uses the same dialog this callback came from, so it opens 50 ms later,
            // after the callback has returned.
            juce::Timer::callAfterDelay (50, [weak = juce::WeakReference<StartupSequence> (this)]
            {
                if (weak != nullptr)
                    weak->showAgreementRefused();
            });
            return;
        }

        // Must be stored before the next update check: that check leads back to
        // askForAgreementOrSignIn(), which would otherwise find no match and show the agreement
        // again.
        settings.set ("/eula_version", Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));
        settings.save();
        // The update check signs in when it finds nothing; signing in here as well would
        // load the catalog twice.
        Solvi::log ("Checking for updates of Solvi Depot", Solvi::logInfo);
        checkForUpdates();
    });

    auto& dialog = window.getDialog();
    // These go into the dialog the call above has just set up. It gets only the toggle's address;
    // the toggle stays a member, so the callback can read it after Proceed.
    dialog.addSpacer (25);
    dialog.addComponent (&acceptToggle, true);
    layOutAgreement (window.getWidth());
}

void StartupSequence::showAgreementRefused()
{
    window.showDialog ("EULA", "You must accept the EULA to continue", " OK ", [this] (int)
    {
        // Back to the agreement, again once this callback has returned. The two dialogs take turns
        // until the user declines or proceeds with the tick set.
        juce::Timer::callAfterDelay (50, [weak = juce::WeakReference<StartupSequence> (this)]
        {
            if (weak != nullptr)
                weak->showAgreement();
        });
    });
}

void StartupSequence::layOutAgreement (int windowWidth)
{
    // At a window width of 1113 the toggle is 313 wide; below 800 the difference would be
    // negative, so it stops at 0.
    acceptToggle.setSize (juce::jmax (0, windowWidth - 800), 25);
}

//==============================================================================
void StartupSequence::signInWithStoredSession()
{
    const auto id = serverLogin.loginWithCookies ([weak = juce::WeakReference<StartupSequence> (this)]
                                                  (const Solvi::DownloadManager::DownloadResult& result)
    {
        if (weak == nullptr)
            return;

        // No answer is kept apart from a refusal: only an unreachable server leads to offline mode
        // and further tries, while any other outcome loads the data or shows the sign-in panel.
        const auto outcome = Solvi::SignInRetry::classify (result, weak->serverLogin.getLastError());
        if (outcome == Solvi::SignInRetry::Outcome::unreachable)
            weak->goOffline();
        else
            weak->signInAnswered (outcome);
    });

    // A negative id is taken to mean that no request was started. No callback will then carry the
    // chain on, so the sign-in panel is asked for here.
    if (id < 0)
        window.sendActionMessage ("show_login");
}

void StartupSequence::goOffline()
{
    retry = std::make_unique<Solvi::SignInRetry> (serverLogin, [this] (Solvi::SignInRetry::Outcome outcome) { signInAnswered (outcome); });
    retry->start();
    // Netlink is cheap to listen to and tells of a cable, a Wi-Fi network or a VPN coming up
    // long before the next planned try.
    networkChanges = std::make_unique<Solvi::NetworkChanges> ([this]
    {
        Solvi::log ("Network changed: signing in again now", Solvi::logInfo);
        retrySignInNow();
    });

    Solvi::log ("Offline: " + juce::String (window.getProductManager().getProductIds().size())
                    + " products from the last sign-in; signing in again in " + juce::String (Solvi::SignInRetry::firstDelayMs / 1000) + " s",
                Solvi::logInfo);
    // Both the sidebar and the product manager are told; signInAnswered() turns both back.
    window.getSidebar().setOffline (true);
    window.getProductManager().setServerReachable (false);
}

void StartupSequence::retrySignInNow()
{
    // Without a retry, before goOffline() or after the retry was dropped, this does nothing.
    if (retry != nullptr)
        retry->retryNow();
}

void StartupSequence::stopRetrying()
{
    // The listener goes before the retry its callback triggers. Both are destroyed at once here,
    // unlike in signInAnswered(), so this must not be called from a callback of either.
    networkChanges.reset();
    retry.reset();
    window.getSidebar().setOffline (false);
}

void StartupSequence::signInAnswered (Solvi::SignInRetry::Outcome outcome)
{
    // Called from the retry's own callback: it is let go later, not under its own feet.
    if (networkChanges != nullptr || retry != nullptr)
        juce::MessageManager::callAsync ([weak = juce::WeakReference<StartupSequence> (this)]
        {
            if (weak != nullptr)
            {
                weak->networkChanges.reset();
                weak->retry.reset();
            }
        });

    // Done for a refusal as well as for a sign-in, since either answer shows that the server was
    // reached.
    window.getSidebar().setOffline (false);
    window.getProductManager().setServerReachable (true);
    window.sendActionMessage (outcome == Solvi::SignInRetry::Outcome::signedIn ? "load_data" : "show_login");
}

void StartupSequence::submitSignIn()
{
    auto& login = window.getLogin();
    serverLogin.loginWithCredentials (login.getEmail(), login.getPassword(), {},
                                      [weak = juce::WeakReference<StartupSequence> (this)]
                                      (const Solvi::DownloadManager::DownloadResult& result)
    {
        if (weak == nullptr)
            return;

        auto& self = *weak;
        // A transfer can succeed and still carry a refused sign-in, so the login's own error must
        // be empty too.
        if (result.ok && self.serverLogin.getLastError().isEmpty())
        {
            self.window.sendActionMessage ("hide_login");
            self.window.sendActionMessage ("load_data");
            return;
        }

        // When the login gives no reason, the message names the content server by its domain,
        // without scheme or path.
        auto error = self.serverLogin.getLastError();
        if (error.isEmpty())
            error = "Unable to connect to " + juce::URL (Solvi::contentServerUrl()).getDomain();

        auto& panel = self.window.getLogin();
        panel.clearPassword();
        panel.setError (error);
        panel.setEnabled (true);
    });
}

//==============================================================================
void StartupSequence::checkContentFolders()
{
    auto& productManager = window.getProductManager();
    const auto resetToDefault = [&productManager] (const juce::StringArray& families)
    {
        // The list of families is copied into the callback, which runs after checkContentFolders()
        // has returned; the manager is only referred to and must still exist then.
        return [&productManager, families] (int answer)
        {
            // 0 is Wait: the library folders stay set as they are, on the missing drive.
            if (answer == 0)
                return;

            for (const auto& family : families)
                productManager.setLibraryFolder (family, productManager.defaultLibraryFolder (family, true), true);
        };
    };

    // Nothing on this system moves folders away as an upgrade does elsewhere, so the first
    // question is whether a library's drive has gone. A library whose drive is away waits
    // for it with its products' states, and comes back when it is mounted again: there is
    // no need to quit, and a reset is only for a drive that is gone for good.
    const auto [allDrivesPresent, missing] = productManager.getFamiliesOnMissingDrives();
    if (! allDrivesPresent)
        window.showDialog ("Setup", "Drive not connected: the " + missing.joinIntoString (", ")
                               + " library waits for its drive and comes back when it is connected again. Or reset to the default location?",
                           " Wait | Reset ", resetToDefault (missing));

    if (! productManager.verifyContentFolders())
        window.showDialog ("Setup", "Creating library folders", {});
}
