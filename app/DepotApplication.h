// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QuitSignalWatcher.h"
#include "platform/GlobalNotifications.h"
#include "platform/SingleInstanceLock.h"
#include "ui/toolkit/InputTrace.h"
#include "SolviVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The process: single-instance guard, main window, start-up and shutdown order. */
class DepotApplication final : public juce::JUCEApplication
{
public:
    class MainWindow;

    DepotApplication();
    ~DepotApplication() override;

    const juce::String getApplicationName() override { return SOLVI_APP_NAME; }
    const juce::String getApplicationVersion() override { return SOLVI_APP_VERSION; }

    /** The framework's own instance handling stays off: the lock below guards us, and a
        second copy tells the first through a named event, then quits without a word. */
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    // Declaration order is destruction order in reverse: the look and feel outlives all.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<Solvi::InputTrace> inputTrace;
    Solvi::SingleInstanceLock instanceLock { "Solvi_Depot" };
    bool lockHeld = false;
    std::unique_ptr<Solvi::QuitSignalWatcher> quitSignals;
    Solvi::GlobalNotifications notifications;

    void bringWindowToFront();
};
