// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    the first step, until the server's answer replaces it. Every question and error shows in the window's one dialog. */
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

    void handleAsyncUpdate() override;

    MainComponent& window;
    Solvi::JsonFile& settings;
    Solvi::ServerLogin& serverLogin;
    AutoUpdater& autoUpdater;
    juce::ToggleButton acceptToggle { "I accept the terms in the License Agreement" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (StartupSequence)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupSequence)
};
