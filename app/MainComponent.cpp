// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainComponent.h"

#include "app/PageFactory.h"
#include "diagnostics/Logging.h"
#include "diagnostics/LoggingWindow.h"
#include "diagnostics/SupportInfo.h"
#include "modules/Network/ServerAddresses.h"
#include "modules/Network/VersionHistory.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "products/StoredOptions.h"
#include "settings/EulaHash.h"
#include "ui/EmbeddedTexts.h"
#include "ui/Icons.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"

namespace
{
/** How the agreement, the licensing text and the version history read in their dialogs. */
Solvi::MarkdownViewerComponent::Style documentStyle (juce::LookAndFeel& lookAndFeel)
{
    Solvi::MarkdownViewerComponent::Style style;
    style.textColour = style.h3Colour = juce::Colours::white;
    style.h1Colour = juce::Colour (0xff57c6f6);
    style.h2Colour = Palette::text.withMultipliedAlpha (0.7f);
    style.ruleColour = Palette::text.withMultipliedAlpha (0.5f);

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&lookAndFeel))
        style.font = solvi->getFont (16.0f);

    style.textHeight = 18.0f;
    style.h1Height = 30.0f;
    style.h2Height = style.h3Height = 16.0f;
    style.h1SpaceAbove = style.h2SpaceAbove = style.h3SpaceAbove = 0.0f;
    style.h1SpaceBelow = 0.0f;
    style.cornerRadius = 8.0f;
    return style;
}
} // namespace

MainComponent::MainComponent (Solvi::JsonFile& s)
    : settings (s),
      serverLogin (Solvi::Paths::appDataFolder(), "depot", Solvi::contentServerUrl()),
      productManager (serverLogin, settings),
      metadata (productManager, serverLogin),
      sidebar (settings, productManager, [this] (int index) { showPage (index); })
{
    setOpaque (true);
    addAndMakeVisible (background);
    focusHighlighter.setAlpha (0.0f);
    addChildComponent (focusHighlighter);
    focusHighlighter.setAlwaysOnTop (true);

    addActionListener (this);
    productManager.addActionListener (this);

    auto& log = *Solvi::Logging::getInstance();
    log.setCreator (juce::String (SOLVI_APP_NAME) + " " + SOLVI_APP_VERSION);
    log.setDisplayDescriber ([]
    {
        juce::StringArray lines;
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            lines.add (Solvi::describeDisplay (display.totalArea, display.scale));
        return lines;
    });
    Solvi::getLogWindow (*this).setName ("Solvi Depot logging window");
    log.setLogFolder (Solvi::Paths::logFolder());

    setSize (1113, 1113);
    addAndMakeVisible (sidebar);

    acceptToggle.setComponentID ("accept");
    login.setName ("Sign in to Solvi");
    login.submitButton.setIconName (Solvi::Icons::loginSignUp);
    login.submitButton.setButtonText ("Sign in");
    login.setWaitText ("Logging you in.\n\nPlease wait.");
    login.onSubmit = [this] { submitLogin(); };

    avatar.onClick = [this] { showUserMenu(); };
    addAndMakeVisible (avatar);

    // The folders and options the settings pages would hand over, before any product work.
    applyStoredOptions (productManager, settings);

    if (checkWriteAccess())
    {
        Solvi::log ("Checking for updates of Solvi Depot", Solvi::logInfo);
        checkForUpdates();
    }

    crashReporter = std::make_unique<Solvi::CrashReporter>();
    crashReporter->setup ("depot", SOLVI_APP_NAME, SOLVI_APP_VERSION, Solvi::Paths::crashFolder(), 999999,
                         Solvi::contentServerUrl() + "/crash/");
    crashReporter->startUpload (2000, settings.get ("/lastCrashUpload", (juce::int64) 0),
                               [this] (bool ok, juce::int64 newest)
                               {
                                   if (! ok)
                                       return;
                                   settings.set ("/lastCrashUpload", newest);
                                   settings.save();
                               });

    productManager.addListener (this);
    addChildComponent (loadingScreen);
    productsChanged();
    avatar.toFront (false);
}

MainComponent::~MainComponent()
{
    productManager.removeListener (this);
    productManager.stopAll();
    // The crash upload logs as it goes: it ends before the log does.
    crashReporter.reset();
    Solvi::Logging::deleteInstance();
    productManager.removeActionListener (this);
    removeActionListener (this);
}

//==============================================================================
void MainComponent::showDialog (const juce::String& title, const juce::String& text, const juce::String& buttons,
                                std::function<void (int)> callback, bool skip,
                                const Solvi::DialogHost::Replacements& replacements)
{
    dialogHost.showDialog (title, text, buttons, std::move (callback), skip, replacements);
}

void MainComponent::hideDialog()
{
    // Dialogs appear after the current event; hiding queues behind them, so a task that
    // starts and ends at once does not leave its dialog standing.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (weak != nullptr)
            weak->getDialog().hide();
    });
}

bool MainComponent::hasWorkInProgress() const
{
    return ! productManager.hasNoJobs();
}

void MainComponent::askUserToQuit()
{
    showDialog ("Quit", "Downloads are currently in progress. Would you like to cancel and exit?", " Continue | Exit ",
                [this] (int answer)
                {
                    if (answer != 1)
                        return;
                    // Partly downloaded files stay: a later install takes up where this one stopped.
                    productManager.cancelAll (false);
                    productManager.quit();
                });
}

void MainComponent::quitApplication()
{
    juce::JUCEApplicationBase::quit();
}

//==============================================================================
bool MainComponent::checkWriteAccess()
{
    const auto folder = Solvi::Paths::publicDocuments().getChildFile ("Solvi");
    folder.createDirectory();

    if (Solvi::isFolderWritable (folder))
        return true;

    Solvi::log ("No write access to public documents folder: " + folder.getFullPathName(), Solvi::logError);
    showDialog ("Error",
                "Solvi Depot does not have write access to *{file}*.\n\nPlease fix file permissions and restart Solvi Depot.",
                " Exit ", [this] (int) { quitApplication(); }, false, { { "file", folder.getFullPathName() } });
    return false;
}

void MainComponent::checkForUpdates()
{
    autoUpdater.checkForUpdatesAsync ([weak = juce::Component::SafePointer<MainComponent> (this)] (const juce::String& version)
    {
        if (weak == nullptr)
            return;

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
        if (weak != nullptr)
            weak->sendActionMessage (result.ok && weak->serverLogin.getLastError().isEmpty() ? "load_data" : "show_login");
    });

    if (id < 0)
        sendActionMessage ("show_login");
}

void MainComponent::handleAsyncUpdate()
{
    if (! eulaPending)
        return;

    eulaPending = false;
    showEulaDialog();
}

void MainComponent::showEulaDialog()
{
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
            juce::Timer::callAfterDelay (50, [weak = juce::Component::SafePointer<MainComponent> (this)]
            {
                if (weak != nullptr)
                    weak->showEulaError();
            });
            return;
        }

        settings.set ("/eula_version", Solvi::eulaHash (Solvi::EmbeddedTexts::eula()));
        settings.save();
        // The update check signs in when it finds nothing; signing in here as well would
        // load the catalog twice.
        Solvi::log ("Checking for updates of Solvi Depot", Solvi::logInfo);
        checkForUpdates();
    });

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
    markdownViewer.setStyle (documentStyle (getLookAndFeel()));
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
            self.sendActionMessage ("hide_login");
            self.sendActionMessage ("load_data");
            return;
        }

        auto error = self.serverLogin.getLastError();
        if (error.isEmpty())
            error = "Unable to connect to " + juce::URL (Solvi::contentServerUrl()).getDomain();

        self.login.clearPassword();
        self.login.setError (error);
        self.login.setEnabled (true);
    });
}

//==============================================================================
void MainComponent::productsChanged()
{
    familyAreas.clear();
    mainArea = PageFactory::queuePage (productManager, metadata);

    if (mainArea != nullptr)
        addChildComponent (*mainArea);

    for (const auto& family : productManager.getFamilies())
    {
        auto page = PageFactory::familyPage (productManager, metadata, family);
        if (page != nullptr)
            addChildComponent (*page);
        familyAreas.add (page.release());
    }

    resized();
    avatar.toFront (false);
    checkPaths();
    loadingScreen.setNoProducts (productManager.hasNoFamilies());

    if (currentPage.has_value())
        showPage (*currentPage);
}

void MainComponent::checkPaths()
{
    const auto resetToDefault = [this] (const juce::StringArray& families)
    {
        return [this, families] (int answer)
        {
            if (answer == 0)
            {
                quitApplication();
                return;
            }

            for (const auto& family : families)
                productManager.setLibraryFolder (family, productManager.defaultLibraryFolder (family, true), true);
        };
    };

    // Nothing on this system moves folders away as an upgrade does elsewhere, so the first
    // question is whether a library's drive has gone.
    const auto [allDrivesPresent, missing] = productManager.getFamiliesOnMissingDrives();
    if (! allDrivesPresent)
    {
        showDialog ("Setup", "Content drive not available. Please reconnect external drive and restart or reset to default location?",
                    " Quit | Reset ", resetToDefault (missing));
        return;
    }

    if (! productManager.verifyContentFolders())
        showDialog ("Setup", "Creating library folders", {});
}

void MainComponent::showPage (int index)
{
    if (settingsFrame != nullptr && settingsFrame->isVisible() && index != -2)
    {
        for (const auto& family : productManager.getFamilies())
        {
            if (! ProductManager::isUsableLibraryFolder (juce::File (productManager.getLibraryFolder (family))))
            {
                Solvi::showError (this, "Please set a valid library folder for " + family);
                return;
            }
        }
    }

    currentPage = index;
    auto* family = juce::isPositiveAndBelow (index, familyAreas.size()) ? familyAreas[index] : nullptr;

    for (auto* page : familyAreas)
        if (page != nullptr)
            page->setVisible (page == family);

    if (settingsFrame != nullptr)
        settingsFrame->setVisible (index == -2);

    if (mainArea != nullptr)
        mainArea->setVisible (index == -1);

    const auto pageMissing = (index >= 0 && family == nullptr) || (index == -1 && mainArea == nullptr)
                          || (index == -2 && settingsFrame == nullptr);
    loadingScreen.setVisible (pageMissing);
}

//==============================================================================
void MainComponent::actionListenerCallback (const juce::String& message)
{
    if (message == "show_login")
    {
        Solvi::log ("Sign-in dialog shown", Solvi::logInfo);
        login.setEnabled (true);
        login.setEmail (serverLogin.getUsername());
        login.clearPassword();
        login.show (*this);
    }
    else if (message == "hide_login")
    {
        login.hide();
    }
    else if (message == "logout")
    {
        serverLogin.logout();
        showLogout();
    }
    else if (message == "load_data")
    {
        productManager.reset();
        productManager.stopAll();
        productManager.refreshProducts();
        avatar.loadAvatar (serverLogin.getAvatarFile());
        avatar.setTooltip ("Solvi account\n#" + serverLogin.getUsername() + "\n#" + juce::SystemStats::getComputerName());
    }
    else if (message.startsWith ("verifycontent:"))
    {
        hideDialog();
        if (message.contains ("fail:"))
            showPage (-2);
    }
    else if (message.startsWith ("scroll:"))
    {
    }
    else if (message.startsWith ("permission_error:"))
    {
        showDialog ("File Permission Error", permissionErrorText (message), "OK");
    }
    else if (message.startsWith ("install:start:"))
    {
        showDialog ("Install", "Installing " + message.fromFirstOccurrenceOf ("install:start:", false, false), {});
    }
    else if (message.startsWith ("install:finished"))
    {
        hideDialog();
    }
    else if (message.startsWith ("fix:start"))
    {
        showDialog ("File Permissions", "Fixing file permissions, please wait.", {});
    }
    else if (message.startsWith ("fix:finished"))
    {
        hideDialog();
    }
    else if (message == "firstrun:start")
    {
        showProgressDialog ("First Run", "Checking existing expansions, please wait a moment.\n\n\n");
    }
    else if (message == "firstrun:end")
    {
        hideProgressDialog();
        productManager.startFirstRunOrAutoUpdates();
    }
    else if (message.startsWith ("firstrun:status:"))
    {
        progress = message.fromLastOccurrenceOf (":", false, false).getDoubleValue();
    }
}

juce::String MainComponent::permissionErrorText (const juce::String& message)
{
    // The folder between the prefix and the text may itself hold ":", so the text is found
    // by its own beginning; a message of another shape shows all that follows the prefix.
    const auto details = message.fromFirstOccurrenceOf ("permission_error:", false, false);
    const auto start = details.indexOf (":Failed to download");
    return start >= 0 ? details.substring (start + 1) : details.fromLastOccurrenceOf (":", false, false);
}

void MainComponent::showProgressDialog (const juce::String& title, const juce::String& text)
{
    progress = 0.0;
    progressBar.setSize (400, 25);
    showDialog (title, text, {});
    getDialog().addComponent (&progressBar, true);
}

void MainComponent::hideProgressDialog()
{
    hideDialog();
    getDialog().removeComponent (&progressBar);
}

void MainComponent::errorReported (const juce::String& message)
{
    showDialog ("Error", message, "OK");
}

void MainComponent::taskStateChanged (ProductManager::Task task, ProductManager::State state, float value)
{
    if (task != ProductManager::Task::moveContentFolder)
        return;

    switch (state)
    {
        case ProductManager::State::started:
            showProgressDialog ("Move Content", "Moving content folder, please wait a moment.\n\n\n");
            break;
        case ProductManager::State::progress:
            progress = value;
            break;
        case ProductManager::State::finished:
            hideProgressDialog();
            break;
    }
}

//==============================================================================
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

void MainComponent::paint (juce::Graphics& g)
{
    g.setColour (Palette::sidebar);
    g.fillRect (getLocalBounds().withWidth (juce::jmin (getWidth(), Palette::sidebarWidth)));
    g.setColour (Palette::content);
    g.fillRect (getLocalBounds().withTrimmedLeft (Palette::sidebarWidth));
}

void MainComponent::resized()
{
    avatar.setTopLeftPosition (getWidth() - 56, 21);
    focusHighlighter.setBounds (getLocalBounds());
    sidebar.setBounds (0, 0, juce::jmin (getWidth(), Palette::sidebarWidth), getHeight());

    const juce::Rectangle<int> pageArea (168, 28, juce::jmax (0, getWidth() - 168 - 14), juce::jmax (0, getHeight() - 42));
    for (auto* page : familyAreas)
        if (page != nullptr)
            page->setBounds (pageArea);

    for (auto* page : { mainArea.get(), settingsFrame.get(), static_cast<juce::Component*> (&loadingScreen) })
        if (page != nullptr)
            page->setBounds (pageArea);

    if (getDialog().isShown())
        layoutDialogExtras();
}

//==============================================================================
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
