// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopScale.h"

#include "platform/linux/XSettings.h"

namespace Solvi
{
namespace
{
    constexpr double dpiUnit = 96.0 * 1024.0;

    /** The desktop's scale is kept within these: below 100 % the window's fixed layout no
        longer fits its texts, and beyond 400 % no screen made today has the pixels. */
    constexpr double lowestDesktopScale = 1.0, highestDesktopScale = 4.0;

    std::optional<double> positiveNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") || trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.'))
            return std::nullopt;

        const auto value = trimmed.getDoubleValue();
        return value > 0.0 ? std::optional<double> (value) : std::nullopt;
    }

    std::optional<int> positive (std::optional<int> value)
    {
        return value && *value > 0 ? value : std::nullopt;
    }

    double wholePercent (double scale)
    {
        return std::round (scale * 100.0) / 100.0;
    }
} // namespace

DesktopScale::Sources DesktopScale::readDesktop()
{
    Sources sources;

    if (const auto settings = XSettings::read())
    {
        sources.windowScalingFactor = settings->integer ("Gdk/WindowScalingFactor");
        sources.xftDpi = settings->integer ("Xft/DPI");
        sources.unscaledDpi = settings->integer ("Gdk/UnscaledDPI");
    }

    sources.gdkScale = juce::SystemStats::getEnvironmentVariable ("GDK_SCALE", {});
    sources.gdkDpiScale = juce::SystemStats::getEnvironmentVariable ("GDK_DPI_SCALE", {});
    return sources;
}

double DesktopScale::ofDesktop (const Sources& sources)
{
    // GDK_SCALE replaces the desktop's window scale, and like GTK only whole numbers count.
    auto windowScale = (double) positive (sources.windowScalingFactor).value_or (1);
    if (const auto forced = positiveNumber (sources.gdkScale); forced && *forced == std::floor (*forced))
        windowScale = *forced;

    // GNOME counts the window scale into Xft/DPI and serves Gdk/UnscaledDPI beside it;
    // desktops without the latter (Xfce, KDE's 'force fonts DPI') leave it out of Xft/DPI.
    const auto dpi = positive (sources.unscaledDpi).value_or (positive (sources.xftDpi).value_or ((int) dpiUnit));
    const auto textScale = (double) dpi / dpiUnit * positiveNumber (sources.gdkDpiScale).value_or (1.0);

    return wholePercent (juce::jlimit (lowestDesktopScale, highestDesktopScale, windowScale * textScale));
}

std::optional<double> DesktopScale::parseOverride (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto percent = trimmed.endsWithChar ('%');
    const auto number = positiveNumber (percent ? trimmed.dropLastCharacters (1) : trimmed);
    if (! number)
        return std::nullopt;

    const auto scale = percent ? *number / 100.0 : *number;
    if (scale < minimumPercent / 100.0 || scale > maximumPercent / 100.0)
        return std::nullopt;

    return wholePercent (scale);
}

DesktopScale::Decision DesktopScale::decide (const Sources& desktop, const juce::String& overrideText, int chosenPercent)
{
    if (const auto forced = parseOverride (overrideText))
        return { *forced, Decision::Origin::variable };

    if (chosenPercent >= minimumPercent && chosenPercent <= maximumPercent)
        return { chosenPercent / 100.0, Decision::Origin::choice };

    return { ofDesktop (desktop), Decision::Origin::desktop };
}

DesktopScale::Decision DesktopScale::decide (int chosenPercent)
{
    return decide (readDesktop(), juce::SystemStats::getEnvironmentVariable (overrideVariable, {}), chosenPercent);
}

juce::String DesktopScale::toPercentText (double scale)
{
    return juce::String (juce::roundToInt (scale * 100.0)) + " %";
}
} // namespace Solvi
