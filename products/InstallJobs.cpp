// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/InstallJobs.h"

#include "diagnostics/Logging.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/Paths.h"
#include "products/ContentFolders.h"
#include "products/PartFiles.h"
#include "products/PluginChecks.h"
#include "products/PluginLocations.h"
#include "products/ProductEvents.h"
#include "products/ProductSet.h"
#include "products/ProgressReports.h"
#include "products/WorkQueue.h"
#include "settings/JsonFile.h"


#include <set>

#include <unistd.h>

using Solvi::log;

StartInstallerJob::StartInstallerJob (JobHost& owner, int id, const juce::File& file, std::optional<Solvi::Sha256::Digest> sha256)
    : juce::ThreadPoolJob ("StartInstallerJob"), host (owner), productId (id), installer (file), expectedSha256 (sha256)
{
}

juce::ThreadPoolJob::JobStatus StartInstallerJob::runJob()
{
    auto* product = host.getProducts().find (productId);
    if (product == nullptr)
        return jobHasFinished;

    const auto name = displayName (*product);

    if (host.getPluginChecks().isPluginRunning (product->family))
    {
        host.getWorkQueue().reportFailure (productId, product->name, "not installed: the plug-in is open in a host program");
        host.getEvents().errorReported (name + " is currently running. Please exit your DAW before installing.");
        host.verifyLater (productId, true);
        return jobHasFinished;
    }

    host.getEvents().installerStarted (name);

    if (! installer.existsAsFile())
        log ("Installer is missing: " + installer.getFullPathName(), Solvi::logError);

    // An argument vector, never a shell: no folder name can change what runs.
    juce::StringArray command { installer.getFullPathName() };
    command.addArray (installerArguments (productId, host.getContentFolders().getVst2Folder().getFullPathName()));

    bool succeeded = false;
    juce::String failure = "the installer is missing";
    juce::ChildProcess process;
    const auto digestMatches = ! expectedSha256 || Solvi::Sha256::ofFile (installer.getFullPathName().toStdString()) == expectedSha256;
    if (installer.existsAsFile() && ! digestMatches)
    {
        failure = "the installer's SHA-256 does not match its file list";
        log ("Not run, " + failure + ": " + installer.getFullPathName(), Solvi::logError);
    }
    else if (installer.existsAsFile())
    {
        failure = "the installer could not be started";
        if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            const auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (-1);
            succeeded = process.getExitCode() == 0;
            failure = "the installer ended with code " + juce::String ((int) process.getExitCode());
            if (! succeeded)
                log (installer.getFileName() + ": " + output.trim(), Solvi::logError);
        }
    }

    host.getEvents().installerFinished();

    if (succeeded)
    {
        const juce::MessageManagerLock lock (this);
        if (lock.lockWasGained())
        {
            Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (product->family));
            familySettings.set ("/vst2path", host.getContentFolders().getVst2Folder().getFullPathName());
            familySettings.set ("/version", product->version);
            familySettings.save();

            // Under the lock: the migrations write the application settings.
            host.migrateInstalledContent (productId);
        }
    }
    else
    {
        host.getWorkQueue().reportFailure (productId, product->name, "not installed: " + failure);
        host.verifyLater (productId, true);
        host.getEvents().errorReported (name + " failed to install.");
    }

    if (! shouldExit())
        host.verifyLater (productId, false);

    return jobHasFinished;
}

//==============================================================================
DeleteProductJob::DeleteProductJob (JobHost& owner, int id)
    : juce::ThreadPoolJob ("DeleteProductJob"), host (owner), productId (id)
{
}

// Plays a short progress run from 0.05 to 1.0 in twenty steps before the files go. The job state
// is borrowed for that time and put back afterwards, also when a stop request ends the loop early.
void DeleteProductJob::animate (product::Instance& product)
{
    const auto previous = product.jobState;
    product.jobState = deleting;
    host.getEvents().productStateChanged (productId);
    product.verifyProgress = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int step = 1; step <= 20 && ! shouldExit(); ++step)
    {
        const auto d = step * 0.05;
        host.getProgress().checkProgressed (product, d);

        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        if (d > elapsedMs / 333.0)
            juce::Thread::sleep ((int) ((d - elapsedMs / 1000.0) * 333.0));
    }

    product.jobState = previous;
    host.getEvents().productStateChanged (productId);
}

juce::ThreadPoolJob::JobStatus DeleteProductJob::runJob()
{
    auto* found = host.getProducts().find (productId);
    if (found == nullptr)
        return jobHasFinished;

    auto& product = *found;
    animate (product);

    bool incomplete = false;
    // A set, so a folder shared by many files is looked at once, after the last file has been
    // dealt with.
    std::set<juce::String> folders;

    for (const auto& file : product.files)
    {
        if (shouldExit())
            break;

        // An installer entry stands for what it installed: the plug-in files themselves are looked
        // up and removed with admin rights, in one operation for those that exist.
        if (isInstaller (file.path))
        {
            log ("Requesting admin access to uninstall plugin", Solvi::logWarning);
            Solvi::ElevatedFileOperation operation;
            for (const auto& candidate : pluginCandidateFiles (product, host.getContentFolders().getVst2Folder()))
                if (candidate.exists())
                    operation.addDelete (candidate.getFullPathName());
            operation.execute (true);
            continue;
        }

        // A path that resolves to no place on disk is passed over and does not count as a failed
        // deletion.
        const auto target = host.getContentFolders().resolveServerPath (file.path);
        if (target == juce::File())
            continue;

        folders.insert (target.getParentDirectory().getFullPathName());
        if (! target.deleteFile())
            incomplete = true;

        // With the product goes what an interrupted download of it left.
        ::unlink (partFileFor (target).getFullPathName().toRawUTF8());
    }

    // Hidden entries count as children too, so a folder that holds anything else stays.
    for (const auto& folder : folders)
        if (const juce::File f (folder); f.isDirectory() && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            f.deleteFile();

    // Files left behind make the product outdated rather than not installed, and a quick check
    // then finds out what is really there.
    if (incomplete)
    {
        host.getEvents().errorReported ("Unable to delete all files in " + product.name.quoted());
        product.installState = outdated;
        host.verifyLater (productId, false);
    }
    else
    {
        product.installState = notInstalled;
        product.progress = 0;
    }

    host.getEvents().productStateChanged (productId);
    host.getEvents().productUninstalled (productId);
    return jobHasFinished;
}

//==============================================================================
DeleteFilesJob::DeleteFilesJob (JobHost& owner, const juce::StringArray& list)
    : juce::ThreadPoolJob ("DeleteFilesJob"), host (owner), paths (list)
{
}

juce::ThreadPoolJob::JobStatus DeleteFilesJob::runJob()
{
    // The test for a file matters because deleteFile would also remove an empty folder. Missing
    // files and unresolved paths fail the same test.
    for (const auto& path : paths)
        if (const auto target = host.getContentFolders().resolveServerPath (path); target.existsAsFile())
            target.deleteFile();

    return jobHasFinished;
}

//==============================================================================
UpdateFileListJob::UpdateFileListJob (JobHost& owner, product::Instance& instance, const juce::File& cached)
    : juce::ThreadPoolJob ("UpdateFileListJob"), host (owner), product (instance), file (cached)
{
}

juce::ThreadPoolJob::JobStatus UpdateFileListJob::runJob()
{
    if (const auto text = file.loadFileAsString(); text.isNotEmpty())
        host.handOverFileList (product, product::readFileList (text.toRawUTF8(), text.getNumBytesAsUTF8()), true);
    return jobHasFinished;
}

//==============================================================================
juce::ThreadPoolJob::JobStatus QuitJob::runJob()
{
    // The delay lets this job return and leave its pool before the quit begins. The timer calls
    // back on the message thread, where the application expects a quit request.
    juce::Timer::callAfterDelay (50, []
                                 {
                                     if (auto* app = juce::JUCEApplicationBase::getInstance())
                                         app->systemRequestedQuit();
                                 });
    return jobHasFinished;
}
