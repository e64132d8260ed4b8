// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/MainComponent.h"
#include "settings/UserContentMigration.h"
#include "app/WindowPlacement.h"
#include "diagnostics/Logging.h"
#include "platform/Paths.h"
#include "ui/screens/GUI_QueueRunByDepot.h"
#include "ui/toolkit/InterfaceScale.h"

using Solvi::WindowPlacement;

DepotApplication::MainWindow::MainWindow (const juce::String& title, juce::LookAndFeel& appLookAndFeel, bool runsQueue)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::allButtons, true),
      juce::ComponentMovementWatcher (this)
{
    tooltipWindow = std::make_unique<juce::SharedResourcePointer<juce::TooltipWindow>>();
    juce::LookAndFeel::setDefaultLookAndFeel (&appLookAndFeel);

    const auto appData = Solvi::Paths::appDataFolder();
    appData.createDirectory();
    settings.setFile (appData.getChildFile ("settings.json"));

    if (! settings.get ("/movedUserContent", false))
    {
        Solvi::migrateUserContent (appData);
        settings.set ("/movedUserContent", true);
        settings.save();
    }

    // Before any window is placed: where one fits depends on the scale.
    const auto scale = Solvi::InterfaceScale::applyChoice (settings.get ("/scale", 0));

    if (runsQueue)
        setContentOwned (new MainComponent (settings), false);
    else
        setContentOwned (new GUI_QueueRunByDepot(), false);
    Solvi::log (Solvi::InterfaceScale::describe (scale), Solvi::logInfo);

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

void DepotApplication::MainWindow::showMainComponent()
{
    setContentOwned (new MainComponent (settings), false);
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
    const auto* limits = getConstrainer();
    const auto stored = WindowPlacement::fitStateOnto (settings.get ("/windowPos", juce::String()),
                                                       { limits->getMinimumWidth(), limits->getMinimumHeight() },
                                                       WindowPlacement::currentWorkAreas());

    // A window that no longer fits where it was (a smaller display, a larger scale since)
    // is brought back onto the screen; one last seen on a display that has gone comes
    // back centred.
    if (stored && restoreWindowStateFromString (*stored))
        return;

    centreWithSize (size.x, size.y);
}

void DepotApplication::MainWindow::componentPeerChanged()
{
    // A new native window may have another frame; the corners are the window
    // manager's own on this platform.
    applyResizeLimits();
}
