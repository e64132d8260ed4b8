// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Solvi
{
/** How large the program draws: the scale the desktop asks of its windows, or the one the
    user chose instead, since desktops report theirs wrongly often enough (fractional scales
    through XWayland, some KDE set-ups). One logical pixel covers that many device pixels.
    docs/platform.md gives the rules. */
struct DesktopScale
{
    /** What the desktop says, each part absent when it is not set. */
    struct Sources
    {
        std::optional<int> windowScalingFactor; ///< XSETTINGS Gdk/WindowScalingFactor
        std::optional<int> xftDpi;              ///< XSETTINGS Xft/DPI, dots per inch × 1024
        std::optional<int> unscaledDpi;         ///< XSETTINGS Gdk/UnscaledDPI, the same without the window scale
        juce::String gdkScale;                  ///< the variable GDK_SCALE
        juce::String gdkDpiScale;               ///< the variable GDK_DPI_SCALE
    };

    /** The scale in use and what set it. */
    struct Decision
    {
        double scale = 1.0;
        enum class Origin
        {
            desktop,
            choice,
            variable
        } origin = Origin::desktop;
    };

    /** The variable that overrides the desktop and the user's choice alike. */
    static constexpr const char* overrideVariable = "SOLVI_DEPOT_SCALE";

    /** The range of a chosen scale, in percent. */
    static constexpr int minimumPercent = 100, maximumPercent = 300;

    /** The desktop's settings on $DISPLAY and the GDK variables of this process. */
    static Sources readDesktop();

    /** The desktop's scale: the window scale times the text scale its DPI gives. */
    static double ofDesktop (const Sources& sources);

    /** A value of the override variable: a factor ("2", "1.5") or a percentage ("150%")
        within the chosen range; none when empty, "auto" or anything else. */
    static std::optional<double> parseOverride (const juce::String& text);

    /** The variable's scale when it holds one, else the chosen percentage when it is
        within range (0 means automatic), else the desktop's. */
    static Decision decide (const Sources& desktop, const juce::String& overrideText, int chosenPercent);

    /** decide() with this process's desktop and variable. */
    static Decision decide (int chosenPercent);

    /** A scale as the settings page and the log show it: "150 %". */
    static juce::String toPercentText (double scale);
};
} // namespace Solvi
