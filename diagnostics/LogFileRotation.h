// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** The files in `folder` (and its sub-folders when `recursive`), oldest first by their
    creation time; files created in the same instant are ordered by name. */
juce::Array<juce::File> filesByCreationTime (const juce::File& folder, bool recursive);

/** Deletes the oldest files of `folder`, sub-folders included, until `keep` remain. */
void deleteOldestFiles (const juce::File& folder, int keep);

/** The name of a log file opened at `time`: compact ISO-8601 local time with
    milliseconds and UTC offset, such as 20241211T221530.123+0100.txt. */
juce::String logFileNameFor (juce::Time time);
} // namespace Solvi
