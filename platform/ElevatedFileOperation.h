// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace Solvi
{
/** A batch of folder creations, moves and deletions for places a normal user may not be
    allowed to change. Each item is first tried with the user's own rights; only what
    failed goes into one script that runs after a single elevation prompt.

    The elevation program is the environment variable SOLVI_ELEVATE, else "pkexec". It is
    given either our own executable with "--elevatedfilecopy <script>" (the elevated half,
    see processCommandLine) or "/bin/sh <script>".
*/
class ElevatedFileOperation
{
public:
    /** What execute() reports. Callers look at the file system afterwards anyway. */
    enum Result
    {
        done = 0,              // everything done, or nothing needed elevation
        scriptFailed = 1,      // the elevated script ended with a non-zero exit code
        declined = 2,          // the user dismissed the prompt or was not authorised
        launchFailed = 3       // the elevation program could not run
    };

    ElevatedFileOperation() = default;

    //==============================================================================
    void addCreateDirectory (const juce::String& path);
    void addMove (const juce::String& source, const juce::String& target);
    void addDelete (const juce::String& path);

    /** Does the work, asking for elevation only for what failed; blocks the calling thread
        until the elevated script has ended. The lists are kept. */
    int execute (bool viaSelf) const;

    //==============================================================================
    /** The elevated half, first thing at application start-up. Returns true when the
        arguments hold "--elevatedfilecopy": the running application then has the script's
        exit code as its return value and has been asked to quit. */
    static bool processCommandLine (const juce::StringArray& arguments);

    /** The work of processCommandLine without an application: nothing when the arguments
        hold no "--elevatedfilecopy", else the exit code to end with: the script's own (run
        with /bin/sh), 1 when it could not run or was killed, 0 when it does not exist. */
    static std::optional<int> runElevatedHalf (const juce::StringArray& arguments);

    /** The elevation program: SOLVI_ELEVATE, else "pkexec". */
    static juce::String elevationProgram();

private:
    std::vector<std::pair<juce::String, juce::String>> moves;
    juce::StringArray foldersToCreate;
    juce::StringArray pathsToDelete;

    int runElevated (const juce::String& script, bool viaSelf) const;
};
} // namespace Solvi
