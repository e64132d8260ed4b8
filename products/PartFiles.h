// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The hidden part file beside `target` that a download body is written to before it
    replaces the target: ".<name>.part". */
juce::File partFileFor (const juce::File& target);

/** The same part file's path, put together as text (a batch does this for every file). */
std::string partPathFor (const juce::File& target);
