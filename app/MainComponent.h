// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/StartupSequence.h"
#include "ui/screens/Controller.h"
#include "catalog/Metadata.h"
#include "modules/CrashReports/CrashReporter.h"
#include "modules/Network/CurlManager.h"
#include "modules/Network/ServerLogin.h"
#include "products/DownloadConditions.h"
#include "products/ProductActionTexts.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/toolkit/FocusHighlighter.h"
#include "ui/screens/GUI_Avatar.h"
#include "ui/screens/GUI_Background.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/screens/GUI_LoadingScreen.h"
#include "ui/screens/GUI_Sidebar.h"
#include "ui/toolkit/MarkdownViewerComponent.h"
#include "ui/toolkit/WindowKeys.h"
#include "ui/screens/ModalLogin.h"
#include "ui/screens/ProgressFormatter.h"
#include "update/AutoUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's content. It owns the long-lived services and the pages and routes
    between the pages; it drives the start-up sequence, receives the application's action
    messages and shows every question and error through its one dialog.

    Everything here runs on the message thread. */
class MainComponent final : public juce::Component,
                            public juce::ActionBroadcaster,
                            private juce::ActionListener,
                            private ProductManager::Listener,
                            public Solvi::DialogHost::Owner
{
public:
    explicit MainComponent (Solvi::JsonFile& settings);

    /** Stops the product work, closes the log, then lets the members go in reverse order. */
    ~MainComponent() override;

    /** The shared dialog: button labels split at "|", answers by index from 0, "{name}"
        replaced, "*" marks emphasis. With `skip` the last button answers without asking. */
    void showDialog (const juce::String& title, const juce::String& text, const juce::String& buttons,
                     std::function<void (int)> callback = {}, bool skip = false,
                     const Solvi::DialogHost::Replacements& replacements = {});

    /** Asked by the application's quit request while products are being worked on. */
    void askUserToQuit();

    /** Shows one page: a family's from 0, -1 the download queue, -2 the settings. Leaving the
        settings asks every family for a valid library folder first. */
    void showPage (int index);

    /** Whether a quit must ask first: a product task is queued or runs (quick checks and
        file-list loads are given up without asking). */
    bool hasWorkInProgress() const;

    /** The viewer of the agreement and the licensing text, sized to the window. */
    void showMarkdownInDialog (const juce::String& title, const juce::String& markdown, const juce::String& buttons,
                               std::function<void (int)> callback);

    /** Shows an error in the dialog. */
    void errorReported (const juce::String& message) override;

    void quitApplication();

    //==============================================================================
    // What tests and the pages reach.
    Solvi::DialogHost& getDialogHost() override { return dialogHost; }
    Solvi::ModalDialog& getDialog() noexcept { return dialogHost.getDialog(); }
    Solvi::ModalLogin& getLogin() noexcept { return login; }
    ProductManager& getProductManager() noexcept { return productManager; }
    Solvi::ServerLogin& getServerLogin() noexcept { return serverLogin; }
    GUI_Sidebar& getSidebar() noexcept { return sidebar; }
    GUI_LoadingScreen& getLoadingScreen() noexcept { return loadingScreen; }
    GUI_Avatar& getAvatar() noexcept { return avatar; }
    Controller& getController() noexcept { return controller; }
    ProgressFormatter& getProgressFormatter() noexcept { return progressFormatter; }
    /** The page of family `index` in the manager's order, or none. */
    juce::Component* getFamilyPage (int index) const { return familyAreas[index]; }
    juce::Component* getQueuePage() const noexcept { return mainArea.get(); }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    double getProgress() const noexcept { return progress; }
    /** The page showing now, as `showPage` numbers them; none before the first. */
    std::optional<int> getCurrentPage() const noexcept { return currentPage; }
    /** The user menu's items, as the avatar's click shows them. */
    juce::PopupMenu createUserMenu();

    /** Receives an action message as if it had been posted. */
    void actionListenerCallback (const juce::String& message) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    /** Logs, once each, how long after the program started the window and a page of the
        catalog were first drawn: the start-up's measure. */
    void logFirstDrawings();

    /** The window's shortcuts: Ctrl+F the search field of the family shown, Ctrl+1 to
        Ctrl+9 the sidebar's entries from the top. */
    bool handleShortcut (const juce::KeyPress&);

    // The user menu.
    void showUserMenu();
    void showVersionHistory();
    void showLicensingInformation();
    void showLogout();

    /** Hides the shared dialog once whatever it is about to show has appeared. */
    void hideDialog();
    /** The text of a "permission_error:" + folder + ":" + text message. */
    static juce::String permissionErrorText (const juce::String& message);

    /** Shows `progressBar` in the dialog for a long task. */
    void showProgressDialog (const juce::String& title, const juce::String& text);
    void hideProgressDialog();
    void layoutDialogExtras();

    // Listener of the product manager.
    void productsChanged() override;
    void taskStateChanged (ProductManager::Task task, ProductManager::State state, float value) override;

    //==============================================================================
    std::shared_ptr<Solvi::CurlManager> curlShare = Solvi::CurlManager::getInstance();
    Solvi::FocusHighlighter focusHighlighter { *this };
    Solvi::WindowKeys windowKeys { *this };
    AutoUpdater autoUpdater;
    Solvi::JsonFile& settings;
    std::unique_ptr<Solvi::CrashReporter> crashReporter;
    GUI_Background background;
    Solvi::ModalLogin login { 1013 };
    Solvi::ServerLogin serverLogin;
    Solvi::DialogHost dialogHost { *this, &settings };
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    Solvi::MarkdownViewerComponent markdownViewer;
    ProductManager productManager;
    DownloadConditions downloadConditions { productManager, settings };
    ProgressFormatter progressFormatter { productManager };
    ProductActionTexts productActionTexts { productManager.getEvents(), [this] (const juce::String& text) { actionListenerCallback (text); } };
    Metadata metadata;
    GUI_IconLoader iconLoader { productManager, metadata };
    Controller controller { *this, productManager };
    GUI_Avatar avatar;
    GUI_Sidebar sidebar;
    juce::OwnedArray<juce::Component> familyAreas;
    std::unique_ptr<juce::Component> mainArea;
    std::unique_ptr<juce::Component> settingsFrame;
    GUI_LoadingScreen loadingScreen;
    std::optional<int> currentPage;
    bool windowDrawn = false, catalogDrawn = false;
    StartupSequence startup { *this, settings, serverLogin, autoUpdater };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
