// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace cli
{
/** Reads one password line: from the terminal with echo off after showing the prompt on
    standard error, or from standard input as it stands when that is not a terminal.
    Nothing when the input ended before a line. */
std::optional<juce::String> readPassword (const juce::String& prompt);
} // namespace cli
