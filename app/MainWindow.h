// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/DepotApplication.h"
#include "settings/JsonFile.h"

/** The one main window: owns the application settings and the main component, draws
    its own title bar and remembers where it was. */
class DepotApplication::MainWindow final : public juce::DocumentWindow,
                                           private juce::ComponentMovementWatcher
{
public:
    /** Builds the window, loads "settings.json", runs the one-time user-content
        migration, creates the main component and shows the window where it was last.
        Without `runsQueue` (depot holds the per-user lock) it shows depot's queue instead,
        read-only, until showMainComponent(). */
    MainWindow (const juce::String& title, juce::LookAndFeel& appLookAndFeel, bool runsQueue);

    /** The main component in place of depot's queue, once the lock is the window's. */
    void showMainComponent();

    /** Stores the window state under "/windowPos", saves the settings, then destroys
        the main component. */
    ~MainWindow() override;

    Solvi::JsonFile& getSettings() noexcept { return settings; }

    void closeButtonPressed() override;

private:
    void applyResizeLimits();
    void placeWindow();

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    std::unique_ptr<juce::SharedResourcePointer<juce::TooltipWindow>> tooltipWindow;
    Solvi::JsonFile settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
