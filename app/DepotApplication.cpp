// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DepotApplication.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "diagnostics/StartupLog.h"
#include "modules/Network/CurlVersion.h"
#include "common/ImageFormats.h"
#include "diagnostics/Logging.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/ProcessMutex.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/screens/GUI_QueueRunByDepot.h"

namespace
{
    // Pulsed by a second start, which then leaves: the running copy shows its window, as
    // a desktop expects of a program that runs once.
    const juce::String showWindowEvent ("com.solvi.depot.show_window");
} // namespace

DepotApplication::DepotApplication()
    : lookAndFeel (std::make_unique<GUI_LookAndFeel>())
{
}

DepotApplication::~DepotApplication()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void DepotApplication::initialise (const juce::String&)
{
    // The elevated half of a file operation does its work and nothing else.
    if (Solvi::ElevatedFileOperation::processCommandLine (getCommandLineParameterArray()))
        return;

    Solvi::ImageFormats::registerWebP();

    const auto runsQueue = instanceLock.tryEnter (getApplicationName());
    // A second window asks the first to show itself and leaves without a word; the pulse
    // ends before the process does.
    if (! runsQueue && Solvi::SingleInstanceLock::holderOf (instanceLockName) != "depot")
    {
        notifications.send (showWindowEvent);
        quit();
        return;
    }

    quitSignals = std::make_unique<Solvi::QuitSignalWatcher> ([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion(), *lookAndFeel, runsQueue);
    inputTrace = Solvi::InputTrace::fromEnvironment();

    for (const auto& line : Solvi::startupLogLines (getApplicationName(), getApplicationVersion(), Solvi::curlVersionString()))
        Solvi::log (line, Solvi::logInfo);

    if (runsQueue)
    {
        holdLock();
        return;
    }

    // depot, run from a terminal, works on the queue: the window shows it and waits for the
    // lock rather than leaving the person with nothing.
    Solvi::log (juce::String ("Queue shown read-only: ") + GUI_QueueRunByDepot::runningText, Solvi::logInfo);
    startTimer (500);
}

void DepotApplication::timerCallback()
{
    if (! instanceLock.tryEnter (getApplicationName()))
        return;

    stopTimer();
    Solvi::log ("depot let go of the queue: the window runs it now", Solvi::logInfo);
    holdLock();
    mainWindow->showMainComponent();
}

void DepotApplication::holdLock()
{
    lockHeld = true;
    notifications.listen (showWindowEvent, [this] { bringWindowToFront(); });
    Solvi::ProcessMutex::holdForProcessLife ("Solvi_Depot_Mutex");
}

void DepotApplication::shutdown()
{
    stopTimer();
    notifications.unlisten (showWindowEvent);
    quitSignals.reset();
    inputTrace.reset();
    mainWindow.reset();

    if (lockHeld)
        instanceLock.exit();
}

void DepotApplication::systemRequestedQuit()
{
    // Work in progress is the user's to give up: the main component asks, and its "Exit"
    // comes back here through the product manager's quit job once the work has stopped.
    if (mainWindow != nullptr)
    {
        if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent());
            content != nullptr && content->hasWorkInProgress())
        {
            content->askUserToQuit();
            return;
        }
    }

    quit();
}

void DepotApplication::bringWindowToFront()
{
    if (mainWindow == nullptr)
        return;

    // A minimised window comes back first; raising alone would leave it in the task bar.
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);

    mainWindow->toFront (true);
}
