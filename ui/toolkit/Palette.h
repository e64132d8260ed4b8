// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The application's fixed colours, shared by its look and feel and its components. */
namespace Palette
{
inline const juce::Colour sidebar { 0xff13161b };           // also the progress track and the switch knob base
inline const juce::Colour gradientCentre { 0xff143646 };
inline const juce::Colour content { 0xff191f26 };           // gradient edge, content area, popup menus
inline const juce::Colour header { 0xff252f3a };            // title bar, headers, window background
inline const juce::Colour text { 0xff94aac2 };              // text, icons, scroll-bar thumb
inline const juce::Colour scrollBarBackground { 0x66000000 };
inline const juce::Colour separator { 0x26000000 };
inline const juce::Colour queueButton { 0xff0e1014 };
inline const juce::Colour muted { 0xff9ba2b2 };
inline const juce::Colour dark { 0xff242a3a };              // also the text on the green dialog button
inline const juce::Colour black { 0xff000000 };

inline const juce::Colour titleText { 0xff9ca0aa };
inline const juce::Colour green { 0xff01e789 };             // progress fill, default dialog button
inline const juce::Colour switchTrack { 0xff0a0d10 };
inline const juce::Colour dialogTitle { 0xffb5b7c4 };
inline const juce::Colour emphasis { 0xff1ab188 };          // "*emphasised*" words in dialogs

inline constexpr int titleBarHeight = 26;
inline constexpr int sidebarWidth = 168;
} // namespace Palette
