// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainComponent.h"

#include "ui/screens/GUI_FamilyPage.h"
#include "ui/screens/PageFactory.h"
#include "diagnostics/Logging.h"
#include "ui/screens/LoggingWindow.h"
#include "diagnostics/SupportInfo.h"
#include "modules/Network/ServerAddresses.h"
#include "platform/Paths.h"
#include "platform/SystemUptime.h"
#include "products/StoredOptions.h"
#include "products/StoredProxy.h"
#include "ui/toolkit/DocumentStyle.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/Palette.h"
#include "SolviVersion.h"

// Builds the window's content and routes between its pages. A page number from the sidebar, a
// shortcut or a rebuild ends in showPage, which only switches the visibility of components that
// already exist. productsChanged recreates the queue and family pages from the product manager's
// families, lays them out and applies currentPage again, so page numbers follow the manager's
// family order. Questions go through the one shared dialog, which hands the index of the pressed
// button to a callback. The constructor applies stored options and proxy before the start-up
// sequence runs, and the destructor stops product work before the log closes.
MainComponent::MainComponent (Solvi::JsonFile& s)
    : settings (s),
      serverLogin (Solvi::Paths::appDataFolder(), "depot", Solvi::contentServerUrl()),
      productManager (serverLogin, settings),
      metadata (productManager, serverLogin),
      sidebar (settings, productManager, progressFormatter, [this] (int index) { showPage (index); })
{
    setOpaque (true);
    addAndMakeVisible (background);
    focusHighlighter.followKeyboardUse();
    addChildComponent (focusHighlighter);
    focusHighlighter.setAlwaysOnTop (true);
    windowKeys.onKey = [this] (const juce::KeyPress& key) { return handleShortcut (key); };

    // What this component posts with sendActionMessage comes back to its own
    // actionListenerCallback.
    addActionListener (this);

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

    // Runs resized() at once, while there are no pages and no settings frame yet; the null checks
    // there are needed for this call.
    setSize (1113, 1113);
    addAndMakeVisible (sidebar);

    login.setName ("Sign in to Solvi");
    login.submitButton.setIconName (Solvi::Icons::loginSignUp);
    login.submitButton.setButtonText ("Sign in");
    login.setWaitText ("Logging you in.\n\nPlease wait.");

    avatar.onClick = [this] { showUserMenu(); };
    addAndMakeVisible (avatar);

    // The stored folders and options reach the product manager before any product work.
    applyStoredOptions (productManager, settings);
    // Before the update check, the first request of the start.
    StoredProxy::apply (settings);
    // Made once, unlike the queue and family pages, and hidden until showPage (-2).
    settingsFrame = PageFactory::settingsPage ({ productManager, metadata, progressFormatter, controller, iconLoader }, settings);
    addChildComponent (*settingsFrame);

    startup.start();

    crashReporter = std::make_unique<Solvi::CrashReporter>();
    crashReporter->setup ("depot", SOLVI_APP_NAME, SOLVI_APP_VERSION, Solvi::Paths::crashFolder(), 999999,
                         Solvi::contentServerUrl() + "/crash/");
    crashReporter->startUpload (2000, settings.get ("/lastCrashUpload", (juce::int64) 0),
                               [this] (bool ok, juce::int64 newest)
                               {
                                   // A failed upload leaves the stored mark as it was, so the next
                                   // start passes the same one again.
                                   if (! ok)
                                       return;
                                   settings.set ("/lastCrashUpload", newest);
                                   settings.save();
                               });

    productManager.addListener (this);
    productManager.setResumesStoredQueue (true);
    addChildComponent (loadingScreen);
    // The first build is called by hand; its resized() also gives the settings page its bounds.
    productsChanged();
    avatar.toFront (false);
}

MainComponent::~MainComponent()
{
    // Unregistered first, so nothing that stopAll sets off calls back into a component being taken
    // down.
    productManager.removeListener (this);
    productManager.stopAll();
    // The crash upload logs as it goes: it ends before the log does.
    crashReporter.reset();
    Solvi::Logging::deleteInstance();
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
        // The component may be gone by the time the queued call runs.
        if (weak != nullptr)
            weak->getDialog().hide();
    });
}

void MainComponent::showMarkdownInDialog (const juce::String& title, const juce::String& markdown,
                                          const juce::String& buttons, std::function<void (int)> callback)
{
    markdownViewer.setStyle (Solvi::documentStyle (getLookAndFeel()));
    markdownViewer.setText (markdown);

    showDialog (title, {}, buttons, [this, callback = std::move (callback)] (int answer)
    {
        // The viewer and the layout hook go before the callback runs, since the callback may open
        // the same dialog for something else.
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
    // Leaves 400 pixels of the window free in each direction: a width of 1113 gives a viewer 713
    // wide, and below 400 the size stays at 0 instead of turning negative.
    markdownViewer.setSize (juce::jmax (0, getWidth() - 400), juce::jmax (0, getHeight() - 400));
    startup.layOutAgreement (getWidth());
}

bool MainComponent::hasWorkInProgress() const
{
    return productManager.hasProductTasks();
}

void MainComponent::askUserToQuit()
{
    showDialog ("Quit", "Downloads are currently in progress. Would you like to cancel and exit?", " Continue | Exit ",
                [this] (int answer)
                {
                    // Answers count from 0, so 1 is "Exit"; with any other answer the downloads go
                    // on.
                    if (answer != 1)
                        return;
                    // Partly downloaded files stay, and the queue: the next start takes up
                    // where this one stopped.
                    productManager.stopKeepingStoredQueue ("stopped: Solvi Depot was closed");
                    productManager.quit();
                });
}

void MainComponent::quitApplication()
{
    // Does not pass through systemRequestedQuit, so nobody is asked about work in progress.
    juce::JUCEApplicationBase::quit();
}

//==============================================================================
void MainComponent::productsChanged()
{
    // Deletes the old pages, so a pointer from getFamilyPage does not survive a change of
    // products.
    familyAreas.clear();
    const PageFactory::Services services { productManager, metadata, progressFormatter, controller, iconLoader };
    mainArea = PageFactory::queuePage (services);

    if (mainArea != nullptr)
        addChildComponent (*mainArea);

    for (const auto& family : productManager.getFamilies())
    {
        auto page = PageFactory::familyPage (services, family);
        if (page != nullptr)
            addChildComponent (*page);
        // A missing page is stored as null to keep the indexes in step with the families: if the
        // second of three has no page, the third is still number 2.
        familyAreas.add (page.release());
    }

    // The new pages have no bounds until this runs, and they were added in front of the avatar,
    // which therefore has to be raised again.
    resized();
    avatar.toFront (false);
    startup.checkContentFolders();
    loadingScreen.setNoProducts (productManager.hasNoFamilies());

    // New pages start hidden. The choice is kept by number, so with 3 stored and only two families
    // left, the loading screen shows.
    if (currentPage.has_value())
        showPage (*currentPage);
}

void MainComponent::showPage (int index)
{
    // The first family without a usable folder ends the call before currentPage changes, so the
    // settings stay open.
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

    // An empty currentPage also differs from -2, so a first visit is logged, while a rebuild that
    // applies -2 again is not.
    if (index == -2 && currentPage != -2)
        Solvi::log ("Settings page shown", Solvi::logInfo);

    currentPage = index;
    // -1, -2 and numbers past the end give null here, and the loop below then hides every family
    // page.
    auto* family = juce::isPositiveAndBelow (index, familyAreas.size()) ? familyAreas[index] : nullptr;

    for (auto* page : familyAreas)
        if (page != nullptr)
            page->setVisible (page == family);

    if (settingsFrame != nullptr)
        settingsFrame->setVisible (index == -2);

    if (mainArea != nullptr)
        mainArea->setVisible (index == -1);

    // The loading screen stands in for whichever page was asked for but does not exist.
    const auto pageMissing = (index >= 0 && family == nullptr) || (index == -1 && mainArea == nullptr)
                          || (index == -2 && settingsFrame == nullptr);
    loadingScreen.setVisible (pageMissing);
}

bool MainComponent::handleShortcut (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // An exact comparison: Ctrl+Shift+1 is not taken as Ctrl+1.
    if (mods != juce::ModifierKeys (juce::ModifierKeys::commandModifier))
        return false;

    const auto code = key.getKeyCode();
    // '1' becomes entry 0 and '9' entry 8; the sidebar's answer decides whether the key counts as
    // used.
    if (code >= '1' && code <= '9')
        return sidebar.chooseEntry (code - '1');

    // With no page chosen yet, -1 fails the test. A null page fails the cast, and the key is
    // passed on.
    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0) && currentPage.value_or (-1) >= 0)
        if (auto* page = dynamic_cast<GUI_FamilyPage*> (familyAreas[*currentPage]))
            return page->focusSearch();

    return false;
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // The component is opaque, so these two rectangles must cover all of it between them; in a
    // window narrower than the sidebar the first does so alone.
    g.setColour (Palette::sidebar);
    g.fillRect (getLocalBounds().withWidth (juce::jmin (getWidth(), Palette::sidebarWidth)));
    g.setColour (Palette::content);
    g.fillRect (getLocalBounds().withTrimmedLeft (Palette::sidebarWidth));
}

// Runs after the children have painted, so the logged times include their drawing.
void MainComponent::paintOverChildren (juce::Graphics&)
{
    logFirstDrawings();
}

void MainComponent::logFirstDrawings()
{
    if (catalogDrawn)
        return;

    const auto age = [] { return juce::String (Solvi::processAgeMilliseconds(), 1) + " ms after the program started"; };
    if (! windowDrawn)
    {
        windowDrawn = true;
        Solvi::log ("Window first drawn " + age(), Solvi::logInfo);
    }

    const auto* page = currentPage.has_value() && *currentPage >= 0 ? familyAreas[*currentPage] : nullptr;
    // The queue, the settings or a family page without products does not count; a later paint
    // tries again.
    if (page != nullptr && page->isVisible() && ! productManager.getProductIds().isEmpty())
    {
        catalogDrawn = true;
        Solvi::log ("Catalog first drawn " + age() + (productManager.isShowingStoredCatalog (serverLogin.getUsername()) ? " (stored)" : " (answer)"),
                    Solvi::logInfo);
    }
}

void MainComponent::resized()
{
    avatar.setTopLeftPosition (getWidth() - 56, 21);
    sidebar.setBounds (0, 0, juce::jmin (getWidth(), Palette::sidebarWidth), getHeight());

    // The 42 is 28 above and 14 below: a window of 1113 by 1113 leaves a page 931 by 1071.
    const juce::Rectangle<int> pageArea (168, 28, juce::jmax (0, getWidth() - 168 - 14), juce::jmax (0, getHeight() - 42));
    for (auto* page : familyAreas)
        if (page != nullptr)
            page->setBounds (pageArea);

    for (auto* page : { mainArea.get(), settingsFrame.get(), static_cast<juce::Component*> (&loadingScreen) })
        if (page != nullptr)
            page->setBounds (pageArea);

    // The dialog's extra content is sized from the window, so it has to follow while shown.
    if (getDialog().isShown())
        layoutDialogExtras();
}
