// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DesktopDriver.h"

#include <juce_core/juce_core.h>

namespace Solvi::test
{
std::optional<juce::String> DesktopDriver::xdotool (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command { "/usr/bin/xdotool" };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs) || process.getExitCode() != 0)
        return std::nullopt;

    return output;
}

std::optional<juce::Rectangle<int>> DesktopDriver::waitForWindow (const juce::String& title, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // "--shell" prints X=, Y=, WIDTH= and HEIGHT= lines for the window found.
        if (const auto found = xdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "--shell" }))
        {
            juce::StringPairArray values;
            for (const auto& line : juce::StringArray::fromLines (*found))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

            if (values["WIDTH"].getIntValue() > 0)
                return juce::Rectangle<int> (values["X"].getIntValue(), values["Y"].getIntValue(),
                                             values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue());
        }

        juce::Thread::sleep (100);
    }

    return std::nullopt;
}

bool DesktopDriver::hasWindow (const juce::String& title)
{
    return xdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$" }).has_value();
}

bool DesktopDriver::focusWindow (const juce::String& title)
{
    return xdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync" }).has_value();
}

std::optional<juce::String> DesktopDriver::activeWindowTitle()
{
    if (const auto title = xdotool ({ "getactivewindow", "getwindowname" }))
        return title->trim();

    return std::nullopt;
}

bool DesktopDriver::hasWindowManager()
{
    return xdotool ({ "get_desktop" }).has_value();
}

bool DesktopDriver::click (juce::Point<int> position)
{
    // As a hand does it: the pointer arrives, rests, and the button goes down and up again.
    // A press that comes with the pointer's first arrival may reach the window before it
    // knows where the pointer is.
    return xdotool ({ "mousemove", "--sync", juce::String (position.x - 1), juce::String (position.y) }).has_value()
        && xdotool ({ "mousemove", "--sync", juce::String (position.x), juce::String (position.y),
                      "sleep", "0.1", "mousedown", "1", "sleep", "0.05", "mouseup", "1" }).has_value();
}

bool DesktopDriver::drag (juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& beforeRelease)
{
    const auto at = [] (juce::Point<int> p) { return juce::StringArray { "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }; };
    auto pressed = xdotool (at (from - juce::Point<int> (1, 0))).has_value() && xdotool (at (from)).has_value()
                   && xdotool ({ "sleep", "0.1", "mousedown", "1" }).has_value();

    // A program sees a drag in the moves that come while the button is down, one by one.
    constexpr int steps = 12;
    for (int i = 1; pressed && i <= steps; ++i)
        pressed = xdotool (at (from + (to - from) * i / steps)).has_value();

    const auto seen = pressed && beforeRelease();
    return xdotool ({ "mouseup", "1" }).has_value() && seen;
}

bool DesktopDriver::key (const juce::String& keys)
{
    juce::StringArray arguments { "key", "--delay", "50" };
    arguments.addTokens (keys, " ", {});
    arguments.removeEmptyStrings();
    return xdotool (arguments).has_value();
}

bool DesktopDriver::type (const juce::String& text)
{
    // Slower than xdotool's default: a busy program takes shifted letters typed quickly as
    // plain ones now and then.
    return xdotool ({ "type", "--delay", "60", text }).has_value();
}

juce::Image DesktopDriver::screenshot()
{
    const auto file = juce::File::createTempFile (".png");
    juce::ChildProcess import;

    if (import.start (juce::StringArray { "/usr/bin/import", "-window", "root", file.getFullPathName() })
        && import.waitForProcessToFinish (20000))
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        file.deleteFile();
        return image;
    }

    return {};
}
} // namespace Solvi::test
