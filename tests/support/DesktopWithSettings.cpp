// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DesktopWithSettings.h"

#include "support/ProgramWindowTest.h"
#include "support/Sandbox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>

namespace Solvi::test
{
namespace
{
    /** Ends a server the way it can clean up after itself: Xvfb removes its lock file and
        socket on SIGTERM, and would leave them behind when killed. */
    void stop (std::unique_ptr<ChildProcess>& process)
    {
        // The pointer is null when no settings manager was asked for or the constructor returned
        // early, and a server that has already exited needs no signal.
        if (process != nullptr && process->isRunning())
        {
            process->sendSignal (SIGTERM);
            // Waits up to five seconds for the server's own cleanup, before reset() destroys the
            // object.
            process->waitForExit (5000);
        }
        process.reset();
    }
} // namespace

DesktopWithSettings::DesktopWithSettings (const juce::File& folder, juce::Point<int> size, const juce::String& settings)
    : screenSize (size)
{
    // Kept for the destructor; an unset DISPLAY leaves the optional empty, so it is unset again
    // rather than restored as an empty value.
    if (const auto* display = std::getenv ("DISPLAY"))
        previousDisplay = juce::String (display);

    // -displayfd picks a display number nobody uses and writes it to standard output once
    // the server accepts connections.
    auto environment = currentEnvironment();
    server = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                                                        "-screen", "0", (juce::String (size.x) + "x" + juce::String (size.y) + "x24").toStdString() },
                                             environment, folder.getChildFile ("xvfb"));
    // Reads the output afresh on each call and takes the first line made of digits alone, passing
    // over other messages: a line "99" becomes the display name ":99".
    const auto number = [this]
    {
        for (const auto& line : juce::StringArray::fromLines (server->output()))
            if (line.isNotEmpty() && line.containsOnly ("0123456789"))
                return line;
        return juce::String();
    };

    // An exited server ends the wait too, so a failed start is reported without sitting out the
    // ten seconds.
    if (! waitFor ([&] { return number().isNotEmpty() || ! server->isRunning(); }, 10000) || number().isEmpty())
    {
        problem = "Xvfb did not start:\n" + server->output();
        return;
    }

    displayName = ":" + number();
    setenv ("DISPLAY", displayName.toRawUTF8(), 1);

    if (settings.isEmpty())
        return;

    const auto configuration = folder.getChildFile ("xsettingsd.conf");
    configuration.replaceWithText (settings);
    // This copy of the environment was taken before setenv, so it needs the new display as well.
    environment["DISPLAY"] = displayName.toStdString();
    settingsManager = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/xsettingsd", "-c", configuration.getFullPathName().toStdString() },
                                                      environment, folder.getChildFile ("xsettingsd"));

    // A settings manager that printed the line and then exited still counts as failed, hence the
    // second look at isRunning().
    if (! waitFor ([&] { return settingsManager->output().contains ("Took ownership of selection") || ! settingsManager->isRunning(); }, 10000)
        || ! settingsManager->isRunning())
        problem = "xsettingsd did not take the selection:\n" + settingsManager->output();
}

bool DesktopWithSettings::announceWorkArea() const
{
    auto* display = XOpenDisplay (displayName.toRawUTF8());
    if (display == nullptr)
        return false;

    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits; a 1280 by
    // 800 screen gives 0, 0, 1280, 800.
    const long area[] = { 0, 0, screenSize.x, screenSize.y };
    XChangeProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                     PropModeReplace, reinterpret_cast<const unsigned char*> (area), 4);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

DesktopWithSettings::~DesktopWithSettings()
{
    // The settings manager is a client of the X server, so it ends first, while its display still
    // exists.
    stop (settingsManager);
    stop (server);

    if (previousDisplay)
        setenv ("DISPLAY", previousDisplay->toRawUTF8(), 1);
    else
        unsetenv ("DISPLAY");
}
} // namespace Solvi::test
