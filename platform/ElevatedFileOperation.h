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
    failed goes into one request (see ElevatedRequest) that is done after a single
    elevation prompt.

    The elevation program is the environment variable SOLVI_ELEVATE, else "pkexec". It is
    given the application's executable ("solvi-depot" beside the running program, by its
    real path) with "--elevatedfilecopy <request file> <SHA-256 of the request>": the
    elevated half, see processCommandLine. That command is what the installed polkit action
    names, so the prompt is the application's own. The elevated half does only what a
    request of the program's own making can ask for, and only what was written: any process
    of the user could change the file while the prompt is open, so it is read only when its
    bytes still have the digest given in the argument vector.
*/
class ElevatedFileOperation
{
public:
    /** What execute() reports. Callers look at the file system afterwards anyway. */
    enum Result
    {
        done = 0,              // everything done, or nothing needed elevation
        failed = 1,            // an operation failed, or the request was refused
        declined = 2,          // the user dismissed the prompt or was not authorised
        launchFailed = 3       // the elevation program could not run
    };

    ElevatedFileOperation() = default;

    //==============================================================================
    void addCreateDirectory (const juce::String& path);
    void addMove (const juce::String& source, const juce::String& target);
    void addDelete (const juce::String& path);

    /** Does the work, asking for elevation only for what failed; blocks the calling thread
        until the elevated half has ended. The lists are kept. Callers say with `viaSelf`
        whether the application's executable should do the elevated work or a plain shell;
        it always is the application's, so that the prompt is the application's own. */
    int execute (bool viaSelf) const;

    //==============================================================================
    /** The elevated half, first thing at application start-up. Returns true when the
        arguments hold "--elevatedfilecopy": the running application then has its
        exit code as its return value and has been asked to quit. */
    static bool processCommandLine (const juce::StringArray& arguments);

    /** The work of processCommandLine without an application: nothing when the arguments
        hold no "--elevatedfilecopy", else the exit code to end with: 0 when every operation
        of the request was done, 1 when one failed (the rest are not tried) or when nothing
        was done: no such file, bytes that no longer have the given SHA-256 digest, text
        that is not a request, or a request that ElevatedRequest::refusal refuses. */
    static std::optional<int> runElevatedHalf (const juce::StringArray& arguments);

    /** The digest the elevated half is given beside a request's path: the SHA-256 of the
        request's bytes in lower-case hexadecimal. */
    static juce::String requestDigest (const void* bytes, size_t size);

    /** The elevation program: SOLVI_ELEVATE, else "pkexec". */
    static juce::String elevationProgram();

private:
    std::vector<std::pair<juce::String, juce::String>> moves;
    juce::StringArray foldersToCreate;
    juce::StringArray pathsToDelete;

    static int runElevated (const juce::StringArray& command);
};
} // namespace Solvi
