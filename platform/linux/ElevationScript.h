// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Solvi
{
/** The POSIX sh script that the elevation program runs for the file operations that
    failed with the user's own rights. Every path is single-quoted, so no path can change
    what the script does.
*/
struct ElevationScript
{
    using Move = std::pair<juce::String, juce::String>;

    /** `text` as one single-quoted sh word, embedded quotes included. */
    static juce::String quote (const juce::String& text);

    /** The script: deletions (by what each path is now; nothing for one that has gone),
        folder creations (the folders, then each move target's parent that is not a
        folder and not yet listed), an empty line, the moves (stopping with exit code 1 at
        the first that fails), "exit 0". */
    static juce::String compose (const juce::StringArray& deletions,
                                 const juce::StringArray& folders,
                                 const std::vector<Move>& moves);

    /** Writes `text` into a new file "copy.sh", or "copy<N>.sh" with the smallest free N
        from 2, created exclusively with mode 0700. Returns the file, or nothing on failure. */
    static juce::File write (const juce::File& folder, const juce::String& text);
};
} // namespace Solvi
