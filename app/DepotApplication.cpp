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

    // The second copy asks the first to show itself and leaves without a word; the pulse
    // ends before the process does.
    if (! instanceLock.tryEnter())
    {
        notifications.send (showWindowEvent);
        quit();
        return;
    }

    lockHeld = true;
    notifications.listen (showWindowEvent, [this] { bringWindowToFront(); });
    Solvi::ProcessMutex::holdForProcessLife ("Solvi_Depot_Mutex");
    quitSignals = std::make_unique<Solvi::QuitSignalWatcher> ([this] { systemRequestedQuit(); });

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion(), *lookAndFeel);
    inputTrace = Solvi::InputTrace::fromEnvironment();

    for (const auto& line : Solvi::startupLogLines (getApplicationName(), getApplicationVersion(), Solvi::curlVersionString()))
        Solvi::log (line, Solvi::logInfo);
}

void DepotApplication::shutdown()
{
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
