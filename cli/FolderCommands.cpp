// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"
#include "cli/EventLoop.h"
#include "cli/ExitCodes.h"
#include "cli/ProgressDisplay.h"
#include "common/ByteFormat.h"
#include "platform/Drives.h"
#include "products/FolderChoices.h"

namespace cli
{
namespace
{
/** The settings page's text for a library folder that is not usable, or the path. */
juce::String describeLibrary (const juce::String& family, const juce::String& path)
{
    const auto problem = FolderChoices::libraryFolderProblem (family, path);
    return problem.isEmpty() ? juce::File (path).getFullPathName() : problem + path;
}

// A relative path counts from the directory depot was started in: "lib" in /data becomes
// /data/lib, while an absolute path stays as it is.
juce::File absolute (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** The family whose plug-in is open in a host, or empty; asked as the settings page asks. */
juce::String runningFamily (ProductManager& manager, const juce::String& onlyFamily)
{
    // Shared with the answer, which may still come after an interrupt ended the wait.
    struct Answer
    {
        // Ends the wait, so the callbacks set it after the family.
        bool arrived = false;
        // Stays empty when no plug-in is running, and also when no answer has come.
        juce::String family;
    };
    const auto answer = std::make_shared<Answer>();

    // With a family given, just that one is asked about; an empty name asks about any plug-in.
    if (onlyFamily.isNotEmpty())
        manager.isPluginRunning (onlyFamily,
                                 [answer, onlyFamily] (bool isRunning)
                                 {
                                     answer->family = isRunning ? onlyFamily : juce::String();
                                     answer->arrived = true;
                                 });
    else
        manager.isAnyPluginRunning (
            [answer] (const juce::String& family, bool isRunning)
            {
                answer->family = isRunning ? family : juce::String();
                answer->arrived = true;
            });

    // There is no timeout, but an interrupt ends the wait too. The family is then empty as if
    // nothing were running, so callers must check wasInterrupted() before they change anything.
    runMessagesUntil ([answer] { return answer->arrived; });
    return answer->family;
}

// Returns the exit code so that a caller can print the reason and leave in one statement.
int refuse (const juce::String& text)
{
    printError (text);
    return exitProductFailed;
}

int showFolders (ProductManager& manager, bool json)
{
    // The drives a library could move to, as the settings page's drive picker lists them.
    const auto drives = Solvi::getDriveChoices();

    if (json)
    {
        auto libraries = nlohmann::json::object();
        for (const auto& family : manager.getFamilies())
            libraries[family.toStdString()] = manager.getLibraryFolder (family).toStdString();

        auto driveList = nlohmann::json::array();
        for (const auto& drive : drives)
            driveList.push_back ({{"root", drive.root.toStdString()},
                                  {"label", drive.label.toStdString()},
                                  {"responding", drive.responding},
                                  {"freeBytes", drive.freeBytes}});

        printLine (juce::String (
            nlohmann::json (
                {{"userFolder", manager.getUserFolder().getFullPathName().toStdString()},
                 {"vst2Folder", manager.getVst2Folder().getFullPathName().toStdString()},
                 {"libraryFolders", libraries},
                 {"drives", driveList}})
                .dump (2)));
        return exitSuccess;
    }

    printLine ("User Folder: " + manager.getUserFolder().getFullPathName());
    printLine ("VST2 Folder: " + manager.getVst2Folder().getFullPathName());
    for (const auto& family : manager.getFamilies())
        printLine (family +
                   " Content Folder: " + describeLibrary (family, manager.getLibraryFolder (family)));
    for (const auto& drive : drives)
        printLine ("Drive: " + drive.label + " (" + drive.root + ") - " +
                   (drive.responding ? Solvi::formatBytes (drive.freeBytes, 1000, 1, true) + " free"
                                     : juce::String ("not responding")));
    return exitSuccess;
}

int setUserFolder (DepotSession& session, const juce::String& path, bool quiet)
{
    auto& manager = session.getManager();
    // Asked before anything is created or stored, so a refusal leaves the folders and settings as
    // they were.
    if (const auto family = runningFamily (manager, {}); family.isNotEmpty())
        return refuse (FolderChoices::pluginRunningRefusal (family));
    // Needed after the question above: an interrupted wait also looks like "no plug-in running".
    if (wasInterrupted())
        return exitProductFailed;

    const auto folder = FolderChoices::userFolderFor (absolute (path));
    folder.createDirectory();
    // Checks the outcome rather than the creation call, so a folder that already existed passes
    // and a file in its place is refused.
    if (!folder.isDirectory())
        return refuse (FolderChoices::folderCreationRefusal (folder));

    // Reached once the folder exists. The choice is saved for later runs, then handed to the
    // manager of this run, whose own answer is printed below.
    session.getSettings().set ("/userpath", folder.getFullPathName());
    session.getSettings().save();
    manager.setUserFolder (folder.getFullPathName(), true);

    if (!quiet)
        printLine ("User Folder: " + manager.getUserFolder().getFullPathName());
    return exitSuccess;
}

int setVst2Folder (DepotSession& session, const juce::String& path, bool quiet)
{
    auto& manager = session.getManager();
    // Unlike the user folder, this one is not created here; it goes to the check below as given.
    const auto folder = absolute (path);

    if (const auto refusal = FolderChoices::vst2FolderRefusal (manager, folder);
        refusal.isNotEmpty())
        return refuse (refusal);

    // Nothing is stored until the check above has passed.
    session.getSettings().set ("/vst2path", folder.getFullPathName());
    session.getSettings().save();
    manager.setVst2Folder (folder.getFullPathName(), true);

    if (!quiet)
        printLine ("VST2 Folder: " + manager.getVst2Folder().getFullPathName());
    return exitSuccess;
}

int setLibraryFolder (DepotSession& session, const juce::String& familyName,
                      const juce::String& path, bool move, bool quiet)
{
    auto& manager = session.getManager();

    // Case is ignored in what was typed, but the manager's spelling is kept: "zorvan" finds
    // "Zorvan", and that form is used from here on.
    juce::String family;
    for (const auto& known : manager.getFamilies())
        if (known.equalsIgnoreCase (familyName))
            family = known;

    if (family.isEmpty())
    {
        printError ("Unknown family: " + familyName);
        // A wrong family name is an error in the command line, hence the usage code and not the
        // one for a failed operation.
        return exitUsage;
    }

    // Just the family being changed has to be closed; plug-ins of other families may stay open.
    if (runningFamily (manager, family).isNotEmpty())
        return refuse (FolderChoices::pluginRunningRefusal (family));
    if (wasInterrupted())
        return exitProductFailed;

    // The folder must exist to be judged; one made only for that goes again when refused.
    const auto folder = FolderChoices::libraryFolderFor (family, absolute (path));
    // Must be read before the next line creates the folder, or a refusal could not tell a new
    // folder from the user's own.
    const bool existed = folder.exists();
    folder.createDirectory();

    const auto plan = FolderChoices::planLibraryChange (manager, family, folder, move);
    if (plan.action == FolderChoices::LibraryPlan::refuse)
    {
        // A folder that was there before the command is left alone.
        if (!existed)
            folder.deleteFile();
        return refuse (plan.error);
    }
    // Nothing to change counts as success and prints nothing.
    if (plan.action == FolderChoices::LibraryPlan::none)
        return exitSuccess;

    // Set up before the change starts, because the errors it has gathered help decide the exit
    // code at the end.
    ProgressDisplay display (manager, ProgressDisplay::modeFor (quiet));

    if (plan.action == FolderChoices::LibraryPlan::move)
    {
        display.print ("Moving content folder, please wait a moment.");
        FolderChoices::relocateLibrary (manager, family, folder.getFullPathName());
    }
    else
    {
        FolderChoices::changeLibraryFolder (manager, family, folder.getFullPathName());
    }

    // The change may leave jobs running in the manager, so its result is judged once they have
    // ended. After an interrupt this cancels the downloads and waits a limited time.
    session.waitUntilIdle();
    display.finish();

    // Having no errors is not enough: the manager must also name the new folder by now, which
    // catches a change that was stopped on the way.
    if (!display.getErrors().isEmpty() || juce::File (manager.getLibraryFolder (family)) != folder)
        return exitProductFailed;

    display.print (family + " Content Folder: " + folder.getFullPathName());
    return exitSuccess;
}
} // namespace

// The parser has already checked the action and its operand count, so the operands are indexed
// here without another check.
int runFolders (DepotSession& session, const Arguments& arguments)
{
    // Has to come first, since the manager used below exists only once the products are loaded.
    if (const auto failure = openProducts (session))
        return *failure;

    auto& manager = session.getManager();
    const auto& operands = arguments.operands;
    const bool quiet = arguments.has ("--quiet");

    if (operands.isEmpty())
        return showFolders (manager, arguments.has ("--json"));
    if (operands[0] == "set-user")
        return setUserFolder (session, operands[1], quiet);
    if (operands[0] == "set-vst2")
        return setVst2Folder (session, operands[1], quiet);
    // What remains is "set-library", because checkFolders turns down other action names.
    return setLibraryFolder (session, operands[1], operands[2], arguments.has ("--move"), quiet);
}
} // namespace cli
