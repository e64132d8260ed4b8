// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ContentFolderJobs.h"

#include "diagnostics/Logging.h"
#include "platform/CheckedCopy.h"
#include "platform/DurableFiles.h"
#include "platform/FileIdentity.h"
#include "products/ContentFolders.h"
#include "products/ProductEvents.h"
#include "products/ProductSet.h"
#include "products/VerifyJob.h"

#include <cstdio>

using Solvi::log;

/** Counts the files at the destination every 100 ms and reports the move's progress. */
class MoveContentFolderJob::ProgressThread final : public juce::Thread
{
public:
    ProgressThread (ProductEvents& eventChannel, const juce::File& folder, juce::int64 total)
        : juce::Thread ("ProgressThread"), events (eventChannel), destination (folder), totalFiles (total)
    {
    }

    // Each pass walks the whole destination tree again, so the thread shares no counter with the
    // moving job. stopThread wakes the wait and ends the loop after the count under way.
    void run() override
    {
        float reported = 0.0f;
        while (! threadShouldExit())
        {
            const auto fraction = progressFraction (countFiles (destination), totalFiles);
            // Only a rise of more than half a percent is sent. With 1000 files, 6 new arrivals
            // (0.006) pass and 3 (0.003) wait for the next round. The last step from 0.99 to 1 is
            // large enough to pass.
            if (fraction - reported > 0.005f)
            {
                events.taskStateChanged (ProductEvents::Task::moveContentFolder, ProductEvents::TaskState::progress, fraction);
                reported = fraction;
            }
            wait (100);
        }
    }

private:
    ProductEvents& events;
    const juce::File destination;
    const juce::int64 totalFiles;
};

MoveContentFolderJob::MoveContentFolderJob (JobHost& owner, const juce::String& familyName,
                                                            const juce::File& target)
    : juce::ThreadPoolJob ("MoveContentFolderJob"), host (owner), family (familyName), destination (target)
{
}

juce::int64 MoveContentFolderJob::countFiles (const juce::File& folder)
{
    juce::int64 count = 0;
    // Hidden files count too, but folders do not, so an empty folder adds nothing to the progress.
    // A folder that does not exist yet counts as 0.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        juce::ignoreUnused (entry);
        ++count;
    }
    return count;
}

// Walks the whole source tree and collects every clash instead of stopping at the first. If both
// sides have a folder "Presets" holding "a.x", the folder may join but "Presets/a.x" is returned.
juce::StringArray MoveContentFolderJob::namesInTheWay (const juce::File& source, const juce::File& destination)
{
    juce::StringArray taken;
    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        const auto relative = file.getRelativePathFrom (source);
        const auto target = destination.getChildFile (relative);

        // A folder may join a folder of the same name; anything else in its place, and any
        // file or link of the same name as a file, is in the way.
        const auto folderIntoFolder = entry.isDirectory() && ! file.isSymbolicLink() && target.isDirectory() && ! target.isSymbolicLink();
        // exists() follows links and is false for a broken one, so the link itself is tested as
        // well.
        if ((target.exists() || target.isSymbolicLink()) && ! folderIntoFolder)
            taken.add (relative);
    }
    return taken;
}

float MoveContentFolderJob::progressFraction (juce::int64 arrived, juce::int64 total)
{
    // This comes first so that an empty library, 0 of 0, is complete. Otherwise 5 of 10 gives 0.5,
    // and 999 of 1000 is held at 0.99.
    if (arrived == total)
        return 1.0f;
    return juce::jlimit (0.0f, 0.99f, total > 0 ? (float) arrived / (float) total : 0.0f);
}

juce::ThreadPoolJob::JobStatus MoveContentFolderJob::runJob()
{
    const juce::File source (ContentFolders::getStoredLibraryFolder (family));
    host.getEvents().taskStateChanged (ProductEvents::Task::moveContentFolder, ProductEvents::TaskState::started, 0.0f);

    // Texts can differ while the place is the same (a symbolic link, a bind mount, a
    // case-insensitive drive): each child would be renamed onto itself and the source
    // then deleted with everything in it.
    if (Solvi::isSameOrInside (destination, source))
    {
        log ("Refused to move " + source.getFullPathName() + " into itself: " + destination.getFullPathName(), Solvi::logError);
        host.getEvents().errorReported ("Failed to move content folder");
        host.getEvents().taskStateChanged (ProductEvents::Task::moveContentFolder, ProductEvents::TaskState::finished, 0.0f);
        return jobHasFinished;
    }

    // A file of the destination under a name the library uses too would be replaced: the
    // move stops before it touches anything and says which files are in the way.
    if (const auto inTheWay = namesInTheWay (source, destination); ! inTheWay.isEmpty())
    {
        log ("Refused to move " + source.getFullPathName() + " to " + destination.getFullPathName() + ": "
                 + juce::String (inTheWay.size()) + " names are taken there: " + inTheWay.joinIntoString (", "),
             Solvi::logError);
        host.getEvents().errorReported ("Failed to move content folder: " + destination.getFullPathName() + " already holds "
                                        + (inTheWay.size() == 1 ? inTheWay[0]
                                                                : inTheWay[0] + " and " + juce::String (inTheWay.size() - 1)
                                                                      + (inTheWay.size() == 2 ? " other file" : " other files"))
                                        + ".");
        host.getEvents().taskStateChanged (ProductEvents::Task::moveContentFolder, ProductEvents::TaskState::finished, 0.0f);
        return jobHasFinished;
    }

    totalFiles = countFiles (source);
    ProgressThread progress (host.getEvents(), destination, totalFiles);
    progress.startThread (juce::Thread::Priority::low);

    bool failed = false;
    destination.createDirectory();
    // What this move copied and did not find there before: taken away again if the move
    // fails, since the library is still whole where it was.
    juce::Array<juce::File> copies;

    for (const auto& child : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::yes))
    {
        const auto target = destination.getChildFile (child.getFileName());
        const auto moved = std::rename (child.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

        if (! moved)
        {
            if (! target.exists())
                copies.add (target);

            if (juce::String problem; ! Solvi::copyChecked (child, target, problem))
            {
                log ("Failed to copy " + child.getFullPathName() + " to " + target.getFullPathName() + ": " + problem, Solvi::logError);
                failed = true;
                break;
            }
        }

        // The source goes only when every child really left it: renamed away, or copied
        // to a file that is not the child itself.
        const auto left = moved ? ! child.exists() && ! child.isSymbolicLink()
                                : target.exists() && ! Solvi::isSameFile (child, target);
        if (! left && ! failed)
        {
            log ("Failed to move " + child.getFullPathName() + " to " + target.getFullPathName(), Solvi::logError);
            failed = true;
        }

        if (shouldExit())
        {
            failed = true;
            break;
        }
    }

    progress.stopThread (10000);

    // The copies reach the disk before the library they came from goes.
    if (! failed && ! copies.isEmpty())
    {
        Solvi::FileSystemsToSync written;
        written.add (destination);
        if (juce::String problem; ! written.syncAll (problem))
        {
            log ("Failed to move " + source.getFullPathName() + " to " + destination.getFullPathName() + ": " + problem, Solvi::logError);
            failed = true;
        }
    }

    if (failed)
        for (const auto& copy : copies)
            copy.deleteRecursively();

    {
        const juce::MessageManagerLock lock (this);
        if (lock.lockWasGained())
        {
            if (failed)
            {
                host.getEvents().errorReported ("Failed to move content folder");
            }
            else
            {
                source.deleteRecursively();
                host.setLibraryFolder (family, destination.getFullPathName());
            }
        }
    }

    host.getEvents().taskStateChanged (ProductEvents::Task::moveContentFolder, ProductEvents::TaskState::finished, 0.0f);
    return jobHasFinished;
}

//==============================================================================
VerifyContentFolderJob::VerifyContentFolderJob (JobHost& owner, Solvi::ElevatedFileOperation op)
    : juce::ThreadPoolJob ("VerifyContentFolderJob"), host (owner), operation (std::move (op))
{
}

juce::ThreadPoolJob::JobStatus VerifyContentFolderJob::runJob()
{
    log ("Requesting admin access to create content folders", Solvi::logWarning);
    operation.execute (true);

    // The folders themselves decide the outcome, not the result of the operation. The first
    // unusable one, in token order, is reported, and an empty text means that all passed.
    // isDirectory() comes first, so the write test runs only in a folder that exists.
    for (const auto& [token, folder] : host.getContentFolders().getPathVariables())
        if (! juce::File (folder).isDirectory() || ! ContentFolders::isUsableLibraryFolder (juce::File (folder)))
        {
            host.getEvents().contentFoldersChecked (folder);
            return jobHasFinished;
        }

    host.getEvents().contentFoldersChecked ({});
    return jobHasFinished;
}

//==============================================================================
FirstRunJob::FirstRunJob (JobHost& owner, const juce::String& familyName)
    : juce::ThreadPoolJob ("FirstRunJob"), host (owner), family (familyName)
{
}

FirstRunJob::~FirstRunJob()
{
    // Must happen here: the Timer base is destroyed after progress and its lock, which a late
    // callback would still use.
    stopTimer();
}

juce::ThreadPoolJob::JobStatus FirstRunJob::runJob()
{
    startTimer (250);

    std::vector<int> outdatedIds;
    for (const auto id : host.getProducts().getIds())
        if (auto* product = host.getProducts().find (id); product != nullptr && product->family.equalsIgnoreCase (family)
                                                      && product->installState == outdated)
            outdatedIds.push_back (id);

    {
        // The timer already runs and reads this map on the message thread. Entering every id at 0
        // now fixes the number the average is divided by.
        const juce::ScopedLock sl (progressLock);
        for (const auto id : outdatedIds)
            progress[id] = 0.0;
    }

    if (! outdatedIds.empty())
    {
        host.getEvents().firstRunStarted();
        for (const auto id : outdatedIds)
        {
            log ("First run verify of: " + host.getProducts().get (id).name, Solvi::logInfo);
            // The callback passes a stop request for this job on to the verification.
            VerifyJob::verify (host, id, true, false, [this] { return shouldExit(); });
        }
        host.getEvents().firstRunEnded();
    }

    // A run cut short is not recorded as verified; a family with nothing outdated is.
    if (! shouldExit())
        host.setDeepVerified (family);

    host.firstRunJobEnded (shouldExit());

    // The timer stops first so that no new callback can begin while the lock below waits for a
    // running one.
    stopTimer();
    {
        // A status callback that is under way on the message thread ends before this job does.
        const juce::MessageManagerLock lock (this);
    }
    return jobHasFinished;
}

// Averages the products' progress: 1.0, 0.5 and 0 report 0.5. A product that can no longer be
// found keeps its last value, and the divisor is at least 1 because the map may still be empty.
void FirstRunJob::timerCallback()
{
    const juce::ScopedLock sl (progressLock);
    double sum = 0;
    for (auto& [id, value] : progress)
    {
        if (auto* product = host.getProducts().find (id))
            value = product->verifyProgress;
        sum += value;
    }

    host.getEvents().firstRunProgress (sum / (double) juce::jmax<size_t> (1, progress.size()));
}

//==============================================================================
int mergeFolderInto (const juce::File& source, const juce::File& target)
{
    int failures = 0;

    // Another spelling of the same folder: every file is already where it belongs.
    if (Solvi::isSameOrInside (target, source))
        return 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        auto destination = target.getChildFile (file.getRelativePathFrom (source));

        // The same file under another name is no duplicate: deleting it would lose it.
        if (Solvi::isSameFile (file, destination))
            continue;

        if (destination.exists())
        {
            if (destination.getSize() == file.getSize() && destination.hasIdenticalContentTo (file))
            {
                file.deleteFile();
                continue;
            }
            destination = destination.getNonexistentSibling (true);
        }

        destination.getParentDirectory().createDirectory();
        if (std::rename (file.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        {
            // Another drive: the file goes only once its copy is known to be whole.
            if (juce::String problem; Solvi::copyChecked (file, destination, problem))
                file.deleteFile();
            else
                ++failures;
        }
    }

    return failures;
}
