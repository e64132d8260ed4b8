// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Sandbox.h"

#include "platform/Paths.h"
#include "settings/JsonFile.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Gives a test a home folder of its own by changing the environment of the whole test process. The
// constructor saves the listed variables and points HOME and the XDG folders into a new temporary
// folder; currentEnvironment then hands these values on to child processes. The destructor rescues
// the logs, restores the variables and deletes the folder. A variable that a test changes is
// restored only if it is in the list.
extern char** environ;

namespace Solvi::test
{
namespace
{
    // The servers a test points the program at are given back with the rest.
    const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                      "XDG_DATA_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR",
                                      "SOLVI_DEPOT_SERVER", "SOLVI_DEPOT_ACCOUNT_SERVER", "SOLVI_DEPOT_CA" };
}

Sandbox::Sandbox()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("solvi-sandbox", "", false))
{
    folder.createDirectory();

    for (const auto* name : variables)
    {
        const auto* value = std::getenv (name);
        // An unset variable is remembered as nullopt, so the destructor removes it again instead
        // of leaving it empty.
        saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    const auto h = home();
    set ("HOME", h.getFullPathName());
    set ("XDG_CONFIG_HOME", h.getChildFile (".config").getFullPathName());
    set ("XDG_CACHE_HOME", h.getChildFile (".cache").getFullPathName());
    set ("XDG_STATE_HOME", h.getChildFile (".local/state").getFullPathName());
    set ("XDG_DATA_HOME", h.getChildFile (".local/share").getFullPathName());
    set ("XDG_DESKTOP_DIR", h.getChildFile ("Desktop").getFullPathName());
    set ("XDG_DOCUMENTS_DIR", h.getChildFile ("Documents").getFullPathName());
    h.createDirectory();

    // The session's own folder, as the system makes it: the user's alone.
    const auto runtime = folder.getChildFile ("run");
    runtime.createDirectory();
    // Set explicitly, because the mode of a new folder depends on the umask.
    chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    set ("XDG_RUNTIME_DIR", runtime.getFullPathName());
}

Sandbox::~Sandbox()
{
    // Has to come first, since it copies files out of the folder that is deleted below.
    keepLogs();

    for (const auto& [name, value] : saved)
    {
        if (value)
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    folder.deleteRecursively();
}

void Sandbox::keepLogs() const
{
    // ./run test looks through every log and support file of the run for secrets, after
    // the sandboxes that held them are gone.
    const auto* keptLogs = std::getenv ("SOLVI_KEPT_LOGS");
    if (keptLogs == nullptr || *keptLogs == 0)
        return;

    // The window's log folder and depot's beside it.
    juce::Array<juce::File> files;
    for (const auto& logs : { Paths::logFolder(), Paths::logFolder().getSiblingFile ("cli-log") })
        files.addArray (logs.findChildFiles (juce::File::findFiles, false));
    files.addArray (home().getChildFile ("Desktop").findChildFiles (juce::File::findFiles, false, "*Support Info*.txt"));
    if (files.isEmpty())
        return;

    // The process id and the search for an unused name keep sandboxes apart, as a folder name can
    // come up again once its sandbox is deleted.
    const auto kept = juce::File (keptLogs).getNonexistentChildFile (folder.getFileName() + "-" + juce::String (::getpid()), "", false);
    kept.createDirectory();
    // The parent folder's name goes in front, so files of the same name from different folders do
    // not collide: a.log in cli-log becomes cli-log-a.log.
    for (const auto& file : files)
        file.copyFileTo (kept.getChildFile (file.getParentDirectory().getFileName() + "-" + file.getFileName()));
}

void Sandbox::set (const char* name, const juce::String& value)
{
    setenv (name, value.toRawUTF8(), 1);
}

std::map<std::string, std::string> Sandbox::environment() const
{
    return currentEnvironment();
}

// A snapshot: variables set later do not appear in it. The split is at the first '=', so "A=b=c"
// gives A the value "b=c".
std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> env;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            env[text.substr (0, equals)] = text.substr (equals + 1);
    }

    return env;
}

bool runningAsRoot()
{
    return geteuid() == 0;
}
// Writes only the two families' settings, with empty library folders marked as verified; the
// agreement and the sign-in are left to the caller.
void Sandbox::prepareCheckedLibraries() const
{
    for (const auto* family : { "Zorvan", "Tramor" })
    {
        const auto library = home().getChildFile ("Libraries").getChildFile (family);
        library.createDirectory();
        JsonFile familySettings (Paths::familySettingsFile (family));
        familySettings.set ("/library_folder", library.getFullPathName());
        familySettings.set ("/deep_verified", true);
        familySettings.save();
    }
}
} // namespace Solvi::test
