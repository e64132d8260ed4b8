// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedFileOperation.h"

#include "platform/Paths.h"
#include "platform/ElevatedRequest.h"
#include "platform/linux/ProcessRunner.h"

#include <juce_events/juce_events.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace Solvi
{
namespace
{
    const juce::String elevatedArgument ("--elevatedfilecopy");

    // What pkexec ends with when the prompt was dismissed or the user is not authorised,
    // and when it could not run the program.
    constexpr int elevationDeclined = 126;
    constexpr int elevationNotRun = 127;

    /** A private folder for the request (mode 0700, made by mkdtemp), so nobody else can
        put a request of their own in its place. */
    juce::File makePrivateFolder()
    {
        auto pattern = Paths::tempFolder().getChildFile ("solvi-elevate-XXXXXX").getFullPathName().toStdString();

        if (mkdtemp (pattern.data()) == nullptr)
            return {};

        return juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }

    /** The application's executable, which holds the elevated half: the one beside the
        running program, whichever of ours that is, since depot has no elevated half of its
        own. The path comes from /proc/self/exe: the framework derives its executable from
        argv[0], a bare name when the program was found on PATH, and the polkit action
        names the real path of the program pkexec is asked to run. */
    juce::File elevatedHalf()
    {
        return juce::File ("/proc/self/exe").getLinkedTarget().getSiblingFile ("solvi-depot");
    }

    /** Does the request's operations in order, each by its program given an argument
        vector, so no path is ever read by a shell; stops at the first that fails. */
    bool perform (const ElevatedRequest& request)
    {
        for (const auto& operation : request.operations)
        {
            using Operation = ElevatedRequest::Operation;

            const auto outcome = operation.kind == Operation::create
                                     ? runAndWait ({ "/bin/mkdir", "-p", "--", operation.path })
                                 : operation.kind == Operation::remove
                                     ? runAndWait ({ "/bin/rm", "-rf", "--", operation.path })
                                     // -T: the source takes the target's name even when a folder of
                                     // that name exists, instead of ending up inside it.
                                     : runAndWait ({ "/bin/mv", "-f", "-T", "--", operation.path, operation.target });

            if (! outcome.started || ! outcome.exited || outcome.exitCode != 0)
                return false;
        }

        return true;
    }

    bool deleteWithUserRights (const juce::File& path)
    {
        if (path.isSymbolicLink() || path.existsAsFile())
            return path.deleteFile();

        if (path.isDirectory())
            return path.deleteRecursively (false);

        return true;
    }
} // namespace

void ElevatedFileOperation::addCreateDirectory (const juce::String& path)
{
    foldersToCreate.add (path);
}

void ElevatedFileOperation::addMove (const juce::String& source, const juce::String& target)
{
    moves.emplace_back (source, target);
}

void ElevatedFileOperation::addDelete (const juce::String& path)
{
    pathsToDelete.add (path);
}

// A plain shell would get pkexec's generic prompt ("run /bin/sh as the super user"), so
// viaSelf makes no difference: the elevated half does the work either way.
int ElevatedFileOperation::execute (bool /*viaSelf*/) const
{
    juce::StringArray pendingDeletions;
    for (const auto& path : pathsToDelete)
        if (! deleteWithUserRights (juce::File (path)))
            pendingDeletions.add (path);

    juce::StringArray pendingFolders;
    for (const auto& path : foldersToCreate)
    {
        const juce::File folder (path);

        if (! folder.isDirectory())
            folder.createDirectory();

        if (! folder.isDirectory())
            pendingFolders.add (path);
    }

    std::vector<std::pair<juce::String, juce::String>> pendingMoves;
    for (const auto& [source, target] : moves)
    {
        const auto parent = juce::File (target).getParentDirectory();

        if (! parent.isDirectory())
            parent.createDirectory();

        if (! parent.isDirectory() || ! juce::File (source).moveFileTo (juce::File (target)))
            pendingMoves.emplace_back (source, target);
    }

    if (pendingDeletions.isEmpty() && pendingFolders.isEmpty() && pendingMoves.empty())
        return done;

    // What the root side would refuse is not asked for: the prompt would be for nothing.
    const auto request = ElevatedRequest::compose (pendingDeletions, pendingFolders, pendingMoves);
    if (const auto refusal = request.refusal(); refusal.isNotEmpty())
    {
        std::fprintf (stderr, "Elevated operation refused: %s\n", refusal.toRawUTF8());
        return failed;
    }

    const auto text = request.toText();
    const auto folder = makePrivateFolder();
    if (folder == juce::File())
        return launchFailed;

    const auto file = ElevatedRequest::write (folder, text);
    const auto result = file == juce::File()
                            ? launchFailed
                            : runElevated ({ elevationProgram(), elevatedHalf().getFullPathName(),
                                             elevatedArgument, file.getFullPathName(),
                                             requestDigest (text.toRawUTF8(), text.getNumBytesAsUTF8()) });

    folder.deleteRecursively();
    return result;
}

int ElevatedFileOperation::runElevated (const juce::StringArray& command)
{
    const auto outcome = runAndWait (command);

    if (! outcome.started || (outcome.exited && outcome.exitCode == elevationNotRun))
        return launchFailed;

    if (outcome.exited && outcome.exitCode == elevationDeclined)
        return declined;

    return outcome.exited && outcome.exitCode == 0 ? done : failed;
}

juce::String ElevatedFileOperation::requestDigest (const void* bytes, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;

    // Nothing matches an empty digest: the caller refuses the request then.
    if (EVP_Digest (bytes, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return {};

    return juce::String::toHexString (digest, (int) length, 0);
}

juce::String ElevatedFileOperation::elevationProgram()
{
    const auto* value = std::getenv ("SOLVI_ELEVATE");
    return value != nullptr && *value != 0 ? juce::String::fromUTF8 (value) : juce::String ("pkexec");
}

//==============================================================================
bool ElevatedFileOperation::processCommandLine (const juce::StringArray& arguments)
{
    const auto exitCode = runElevatedHalf (arguments);

    if (! exitCode)
        return false;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        application->setApplicationReturnValue (*exitCode);
        juce::JUCEApplicationBase::quit();
    }

    return true;
}

std::optional<int> ElevatedFileOperation::runElevatedHalf (const juce::StringArray& arguments)
{
    const auto index = arguments.indexOf (elevatedArgument);

    if (index < 0)
        return std::nullopt;

    // The argument arrives as one argv entry; quotes survive only when a shell added them.
    const auto path = arguments[index + 1].unquoted();
    const juce::File file (path);

    // No request is no success: the caller asked for work that was not done.
    if (path.isEmpty() || ! path.startsWithChar ('/') || ! file.existsAsFile())
        return 1;

    // Read once: the bytes that were checked are the bytes that are done.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return 1;

    const auto digest = requestDigest (bytes.getData(), bytes.getSize());
    if (digest.isEmpty() || digest != arguments[index + 2])
        return 1;

    const auto request = ElevatedRequest::fromText (bytes.toString());
    if (! request)
    {
        std::fprintf (stderr, "Not a request of file operations: %s\n", path.toRawUTF8());
        return 1;
    }

    // All or nothing: one operation out of bounds refuses the whole request.
    if (const auto refusal = request->refusal(); refusal.isNotEmpty())
    {
        std::fprintf (stderr, "Refused: %s\n", refusal.toRawUTF8());
        return 1;
    }

    return perform (*request) ? 0 : 1;
}
} // namespace Solvi
