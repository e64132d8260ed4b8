// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Text from outside (a header line, a file) as a string. The framework's strings assume
    valid UTF-8: on other bytes their length and their characters disagree and indexing
    reads past the end. Text that is not UTF-8 is therefore read as Latin-1, as HTTP read
    header bytes before UTF-8. */
juce::String textFromOutside (const char* bytes, size_t size);
} // namespace Solvi
