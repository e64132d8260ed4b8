// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

namespace Solvi::test
{
/** Drives the windows of the X display a person's way, through xdotool: the pointer moves
    and clicks, keys are pressed and text is typed into whatever has the focus. Pictures of
    the screen come from ImageMagick's import. */
struct DesktopDriver
{
    /** The outer bounds of the visible window whose title is `title`, once it exists. */
    static std::optional<juce::Rectangle<int>> waitForWindow (const juce::String& title, int timeoutMs);

    /** Whether a visible window has that title now. */
    static bool hasWindow (const juce::String& title);

    /** Gives the window the keyboard focus (no window manager runs under Xvfb). */
    static bool focusWindow (const juce::String& title);

    /** The title of the window the window manager made active; nothing without one. */
    static std::optional<juce::String> activeWindowTitle();

    /** Whether a window manager looks after the display (it answers for the desktops). */
    static bool hasWindowManager();

    static bool click (juce::Point<int> screenPosition);

    /** Presses the left button at `from`, moves the pointer to `to` in steps while it is
        down, asks `beforeRelease` (which waits for what the screen shows meanwhile) and
        lets go; false when a step failed or `beforeRelease` did. The button goes up in
        every case. */
    static bool drag (juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& beforeRelease);

    /** Key names as xdotool knows them, one after the other when separated by blanks:
        "Return", "shift+Tab ctrl+a", "Down". */
    static bool key (const juce::String& keys);

    static bool type (const juce::String& text);

    /** The whole screen now. */
    static juce::Image screenshot();

    /** Runs xdotool with the arguments; its standard output, or nothing when it failed. */
    static std::optional<juce::String> xdotool (const juce::StringArray& arguments, int timeoutMs = 10000);
};
} // namespace Solvi::test
