// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/InstallJobs.h"

#include "diagnostics/Logging.h"
#include "platform/ElevatedFileOperation.h"
#include "platform/Paths.h"
#include "products/DownloadJob.h"
#include "products/PluginLocations.h"
#include "settings/JsonFile.h"

#include <set>

#include <unistd.h>

using Solvi::log;

ProductManager::StartInstallerJob::StartInstallerJob (ProductManager& owner, int id, const juce::File& file)
    : juce::ThreadPoolJob ("StartInstallerJob"), manager (owner), productId (id), installer (file)
{
}

juce::ThreadPoolJob::JobStatus ProductManager::StartInstallerJob::runJob()
{
    auto* product = manager.findProduct (productId);
    if (product == nullptr)
        return jobHasFinished;

    const auto name = displayName (*product);

    if (manager.isPluginRunning (product->family))
    {
        manager.reportFailure (productId, product->name, "not installed: the plug-in is open in a host program");
        manager.sendError (name + " is currently running. Please exit your DAW before installing.");
        const auto id = productId;
        manager.postToMessageThread ([id] (ProductManager& m) { m.verifyDeeplyWhenIdle (id); });
        return jobHasFinished;
    }

    manager.sendMessage ("install:start:" + name);

    if (! installer.existsAsFile())
        log ("Installer is missing: " + installer.getFullPathName(), Solvi::logError);

    // An argument vector, never a shell: no folder name can change what runs.
    juce::StringArray command { installer.getFullPathName() };
    command.addArray (installerArguments (productId, manager.getVst2Folder().getFullPathName()));

    bool succeeded = false;
    juce::String failure = "the installer is missing";
    juce::ChildProcess process;
    if (installer.existsAsFile())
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

    manager.sendMessage ("install:finished");

    if (succeeded)
    {
        const juce::MessageManagerLock lock (this);
        if (lock.lockWasGained())
        {
            Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (product->family));
            familySettings.set ("/vst2path", manager.getVst2Folder().getFullPathName());
            familySettings.set ("/version", product->version);
            familySettings.save();

            // Under the lock: the migrations write the application settings.
            manager.migrateInstalledContent (productId);
        }
    }
    else
    {
        manager.reportFailure (productId, product->name, "not installed: " + failure);
        const auto id = productId;
        manager.postToMessageThread ([id] (ProductManager& m) { m.verifyDeeplyWhenIdle (id); });
        manager.sendError (name + " failed to install.");
    }

    if (! shouldExit())
    {
        const auto id = productId;
        manager.postToMessageThread ([id] (ProductManager& m) { m.verifyProduct (id, false, false); });
    }

    return jobHasFinished;
}

//==============================================================================
ProductManager::DeleteProductJob::DeleteProductJob (ProductManager& owner, int id)
    : juce::ThreadPoolJob ("DeleteProductJob"), manager (owner), productId (id)
{
}

void ProductManager::DeleteProductJob::animate (product::Instance& product)
{
    const auto previous = product.jobState;
    product.jobState = deleting;
    manager.sendStateUpdate (productId);
    product.verifyProgress = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int step = 1; step <= 20 && ! shouldExit(); ++step)
    {
        const auto d = step * 0.05;
        manager.updateVerifyProgress (product, d);

        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
        if (d > elapsedMs / 333.0)
            juce::Thread::sleep ((int) ((d - elapsedMs / 1000.0) * 333.0));
    }

    product.jobState = previous;
    manager.sendStateUpdate (productId);
}

juce::ThreadPoolJob::JobStatus ProductManager::DeleteProductJob::runJob()
{
    auto* found = manager.findProduct (productId);
    if (found == nullptr)
        return jobHasFinished;

    auto& product = *found;
    animate (product);

    bool incomplete = false;
    std::set<juce::String> folders;

    for (const auto& file : product.files)
    {
        if (shouldExit())
            break;

        if (isInstaller (file.path))
        {
            log ("Requesting admin access to uninstall plugin", Solvi::logWarning);
            Solvi::ElevatedFileOperation operation;
            for (const auto& candidate : pluginCandidateFiles (product, manager.getVst2Folder()))
                if (candidate.exists())
                    operation.addDelete (candidate.getFullPathName());
            operation.execute (true);
            continue;
        }

        const auto target = manager.resolveServerPath (file.path);
        if (target == juce::File())
            continue;

        folders.insert (target.getParentDirectory().getFullPathName());
        if (! target.deleteFile())
            incomplete = true;

        // With the product goes what an interrupted download of it left.
        ::unlink (DownloadJob::temporaryFileFor (target).getFullPathName().toRawUTF8());
    }

    for (const auto& folder : folders)
        if (const juce::File f (folder); f.isDirectory() && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            f.deleteFile();

    if (incomplete)
    {
        manager.sendError ("Unable to delete all files in " + product.name.quoted());
        product.installState = outdated;
        const auto id = productId;
        manager.postToMessageThread ([id] (ProductManager& m) { m.verifyProduct (id, false, false); });
    }
    else
    {
        product.installState = notInstalled;
        product.progress = 0;
    }

    manager.sendStateUpdate (productId);
    manager.sendMessage ("flash:delete:" + juce::String (productId));
    return jobHasFinished;
}

//==============================================================================
ProductManager::DeleteFilesJob::DeleteFilesJob (ProductManager& owner, const juce::StringArray& list)
    : juce::ThreadPoolJob ("DeleteFilesJob"), manager (owner), paths (list)
{
}

juce::ThreadPoolJob::JobStatus ProductManager::DeleteFilesJob::runJob()
{
    for (const auto& path : paths)
        if (const auto target = manager.resolveServerPath (path); target.existsAsFile())
            target.deleteFile();

    return jobHasFinished;
}

//==============================================================================
ProductManager::UpdateFileListJob::UpdateFileListJob (ProductManager& owner, product::Instance& instance, const juce::File& cached)
    : juce::ThreadPoolJob ("UpdateFileListJob"), manager (owner), product (instance), file (cached)
{
}

juce::ThreadPoolJob::JobStatus ProductManager::UpdateFileListJob::runJob()
{
    manager.updateFileList (product, file.loadFileAsString(), true);
    return jobHasFinished;
}

//==============================================================================
juce::ThreadPoolJob::JobStatus ProductManager::QuitJob::runJob()
{
    juce::Timer::callAfterDelay (50, []
                                 {
                                     if (auto* app = juce::JUCEApplicationBase::getInstance())
                                         app->systemRequestedQuit();
                                 });
    return jobHasFinished;
}
