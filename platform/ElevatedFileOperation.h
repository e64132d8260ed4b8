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
    given the application's executable ("solvi-depot" beside the running program, by its
    real path) with "--elevatedfilecopy <script> <SHA-256 of the script>": the elevated
    half, see processCommandLine. That command is what the installed polkit action names,
    so the prompt is the application's own. What runs with elevated rights is what we
    wrote: any process of the user could change the script file while the prompt is open,
    so the elevated half runs the file only when its bytes still have the digest given in
    the argument vector.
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
        until the elevated script has ended. The lists are kept. Callers say with `viaSelf`
        whether the application's executable should do the elevated work or a plain shell;
        it always is the application's, so that the prompt is the application's own. */
    int execute (bool viaSelf) const;

    //==============================================================================
    /** The elevated half, first thing at application start-up. Returns true when the
        arguments hold "--elevatedfilecopy": the running application then has the script's
        exit code as its return value and has been asked to quit. */
    static bool processCommandLine (const juce::StringArray& arguments);

    /** The work of processCommandLine without an application: nothing when the arguments
        hold no "--elevatedfilecopy", else the exit code to end with: the script's own (its
        bytes as read once, run with /bin/sh), 1 when it could not run, was killed or no
        longer has the given SHA-256 digest (then nothing runs), 0 when it does not exist. */
    static std::optional<int> runElevatedHalf (const juce::StringArray& arguments);

    /** The digest the elevated half is given beside a script's path: the SHA-256 of the
        script's bytes in lower-case hexadecimal. */
    static juce::String scriptDigest (const void* bytes, size_t size);

    /** The elevation program: SOLVI_ELEVATE, else "pkexec". */
    static juce::String elevationProgram();

private:
    std::vector<std::pair<juce::String, juce::String>> moves;
    juce::StringArray foldersToCreate;
    juce::StringArray pathsToDelete;

    static int runElevated (const juce::StringArray& command);
};
} // namespace Solvi
