// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modules/Network/SignInRetry.h"
#include "platform/linux/NetworkChanges.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutoUpdater;
class MainComponent;

namespace Solvi
{
class JsonFile;
class ServerLogin;
} // namespace Solvi

/** The steps from an opened window to a signed-in session, each starting the next once it
    is done: write access to the shared documents, the self-update, the licence agreement,
    then sign-in, with the stored session or through the sign-in panel. Sign-in ends with
    the "load_data" message, which loads the catalog; once it is there the content folders
    are checked. With a stored session, the catalog stored for its account shows before
    the first step, until the server's answer replaces it. When the stored session gets no
    answer at all, the window stays offline on that catalog: what needs no server keeps
    working, and the session is tried again in the background, at once on a network change,
    until the server answers. Every question and error shows in the window's one dialog. */
class StartupSequence final : private juce::AsyncUpdater
{
public:
    StartupSequence (MainComponent& window, Solvi::JsonFile& settings, Solvi::ServerLogin& serverLogin,
                     AutoUpdater& autoUpdater);
    ~StartupSequence() override;

    /** Runs the steps from the first: nothing starts without write access. */
    void start();

    /** The step after each catalog load: every family's content drive and folders. */
    void checkContentFolders();

    /** Sizes the agreement's tick box to the window. */
    void layOutAgreement (int windowWidth);

    /** Whether the stored session is waiting for a server that did not answer. */
    bool isOffline() const noexcept { return retry != nullptr && retry->isRunning(); }

    /** Offline: tries the stored session now instead of at its next planned try. */
    void retrySignInNow();

    /** Stops trying the stored session (a sign-out: a later try must not bring it back). */
    void stopRetrying();

private:
    bool checkWriteAccess();
    bool agreementAccepted() const;
    void showStoredCatalog();
    void checkForUpdates();
    void installUpdate (const juce::String& version);
    void askForAgreementOrSignIn();
    void signInWithStoredSession();
    void showAgreement();
    void showAgreementRefused();
    void submitSignIn();
    void goOffline();
    void signInAnswered (Solvi::SignInRetry::Outcome outcome);

    void handleAsyncUpdate() override;

    MainComponent& window;
    Solvi::JsonFile& settings;
    Solvi::ServerLogin& serverLogin;
    AutoUpdater& autoUpdater;
    juce::ToggleButton acceptToggle { "I accept the terms in the License Agreement" };
    std::unique_ptr<Solvi::SignInRetry> retry;
    std::unique_ptr<Solvi::NetworkChanges> networkChanges;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StartupSequence)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupSequence)
};
