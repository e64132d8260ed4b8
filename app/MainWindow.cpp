// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "settings/UserContentMigration.h"
#include "app/WindowPlacement.h"
#include "platform/Paths.h"

using Solvi::WindowPlacement;

// Brings the main window up from its settings file and puts its state back there when it closes.
// The order in the constructor matters: the settings are loaded before the main component, which
// is built on them, and the resize limits are set before the window is placed, because the default
// width is read back from the constrainer. The limits are worked out again whenever the native
// window changes.
DepotApplication::MainWindow::MainWindow (const juce::String& title, juce::LookAndFeel& appLookAndFeel)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::allButtons, true),
      juce::ComponentMovementWatcher (this)
{
    tooltipWindow = std::make_unique<juce::SharedResourcePointer<juce::TooltipWindow>>();
    juce::LookAndFeel::setDefaultLookAndFeel (&appLookAndFeel);

    const auto appData = Solvi::Paths::appDataFolder();
    appData.createDirectory();
    settings.setFile (appData.getChildFile ("settings.json"));

    // A missing flag reads as false, so the migration runs on the first start. The flag is saved
    // at once, not at exit, so a run that ends early does not repeat it.
    if (! settings.get ("/movedUserContent", false))
    {
        Solvi::migrateUserContent (appData);
        settings.set ("/movedUserContent", true);
        settings.save();
    }

    // The window owns the component from here. The false keeps the window from following the
    // content's size, which is left to placeWindow().
    setContentOwned (new MainComponent (settings), false);

    setResizable (true, false);
    setUsingNativeTitleBar (false);
    setTitleBarHeight (26);
    applyResizeLimits();
    placeWindow();

    (*tooltipWindow)->setOpaque (false);
    setVisible (true);
}

DepotApplication::MainWindow::~MainWindow()
{
    settings.set ("/windowPos", getWindowStateAsString());
    settings.save();
    tooltipWindow.reset();
    // The main component was given a reference to the settings, a member destroyed before the base
    // class is. Deleting the component here keeps it from outliving them.
    clearContentComponent();
}

void DepotApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void DepotApplication::MainWindow::applyResizeLimits()
{
    // Stays at zero borders while there is no native window or its frame size is unknown. The
    // minimum width is then the bare 1113; borders of 5 on the left and right make it 1123.
    juce::BorderSize<int> frame;

    if (auto* peer = getPeer())
        if (const auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    setResizeLimits (WindowPlacement::minimumWidth (frame), WindowPlacement::minimumHeight,
                     WindowPlacement::maximumSize, WindowPlacement::maximumSize);
}

void DepotApplication::MainWindow::placeWindow()
{
    const auto size = WindowPlacement::defaultSize (getConstrainer()->getMinimumWidth(),
                                                    WindowPlacement::primaryWorkArea());
    const auto stored = settings.get ("/windowPos", juce::String());
    const auto bounds = WindowPlacement::parseWindowState (stored);

    // A window last seen on a display that has gone comes back centred.
    if (bounds && WindowPlacement::isWhollyVisible (*bounds, WindowPlacement::currentWorkAreas())
        && restoreWindowStateFromString (stored))
        return;

    centreWithSize (size.x, size.y);
}

void DepotApplication::MainWindow::componentPeerChanged()
{
    // A new native window may have another frame; the corners are the window
    // manager's own on this platform.
    applyResizeLimits();
}
