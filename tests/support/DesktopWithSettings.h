// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace Solvi::test
{
/** An X display of the test's own: Xvfb with one screen of `size`, and xsettingsd serving
    `settings` there (its configuration lines, "Gdk/WindowScalingFactor 2"), as a desktop's
    settings manager does; no settings manager when they are empty. DISPLAY names the
    display for the object's life, so the programs a test starts and the desktop driver
    use it; both servers end with the object. */
class DesktopWithSettings
{
public:
    DesktopWithSettings (const juce::File& folder, juce::Point<int> size, const juce::String& settings);
    ~DesktopWithSettings();

    /** Empty once both run; what went wrong otherwise. */
    const juce::String& failure() const noexcept { return problem; }

    /** Sets the root window's _NET_WORKAREA to the whole screen, as a window manager does;
        the framework then reads the desktop's window scale itself. */
    bool announceWorkArea() const;

    /** The display's name, ":<number>". */
    const juce::String& name() const noexcept { return displayName; }

private:
    juce::Point<int> screenSize;
    std::unique_ptr<ChildProcess> server, settingsManager;
    juce::String displayName, problem;
    std::optional<juce::String> previousDisplay;

    JUCE_DECLARE_NON_COPYABLE (DesktopWithSettings)
};
} // namespace Solvi::test
