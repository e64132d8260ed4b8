// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QuitSignalWatcher.h"
#include "platform/GlobalNotifications.h"
#include "platform/SingleInstanceLock.h"
#include "ui/toolkit/InputTrace.h"
#include "SolviVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The process: single-instance guard, main window, start-up and shutdown order. */
class DepotApplication final : public juce::JUCEApplication,
                                private juce::Timer
{
public:
    class MainWindow;

    DepotApplication();
    ~DepotApplication() override;

    const juce::String getApplicationName() override { return SOLVI_APP_NAME; }
    const juce::String getApplicationVersion() override { return SOLVI_APP_VERSION; }

    /** The framework's own instance handling stays off: the lock below guards us, and a
        second window tells the first through a named event, then quits without a word.
        Beside `depot` the window shows the queue depot runs and takes over when it ends. */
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
    static constexpr const char* instanceLockName = "Solvi_Depot";
    Solvi::SingleInstanceLock instanceLock { instanceLockName };
    bool lockHeld = false;
    std::unique_ptr<Solvi::QuitSignalWatcher> quitSignals;
    Solvi::GlobalNotifications notifications;

    void bringWindowToFront();

    /** What the holder of the per-user lock does: it answers a second start and marks the
        process as running for installers. */
    void holdLock();

    /** While depot holds the lock: takes it once depot has ended. */
    void timerCallback() override;
};
