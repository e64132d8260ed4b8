// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include "common/PlainName.h"

#include <pwd.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
    // Works out each location from environment variables afresh on every call and caches nothing.
    // Base folders fall back on a default below home(), and the application's own folders hang off
    // them; user folders try a variable, then user-dirs.dirs, then a name below home(). A value
    // counts only when it is an absolute path, so an unset variable, read as an empty string,
    // falls through to the next source. Nothing is created here: callers make the folders they
    // write to.
    juce::String environment (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    /** An XDG variable counts only when it holds an absolute path. */
    juce::File xdgBase (const char* variable, const char* defaultBelowHome)
    {
        const auto value = environment (variable);

        // A relative value is passed over like an unset one: XDG_CACHE_HOME=cache still gives
        // .cache below home().
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);

        return Paths::home().getChildFile (defaultBelowHome);
    }

    /** Reads XDG_<NAME>_DIR="…" from user-dirs.dirs, expanding a leading $HOME. */
    juce::String userDirsEntry (const juce::String& name)
    {
        // The file is looked up through configHome(), so it follows XDG_CONFIG_HOME. When it is
        // missing, no line matches and the result is empty.
        const auto file = Paths::configHome().getChildFile ("user-dirs.dirs");
        juce::StringArray lines;
        file.readLines (lines);

        const auto prefix = "XDG_" + name + "_DIR=";

        for (auto line : lines)
        {
            line = line.trim();

            // The prefix must open the trimmed line, so entries commented out with # do not match.
            if (! line.startsWith (prefix))
                continue;

            auto value = line.fromFirstOccurrenceOf (prefix, false, false).trim().unquoted();

            // Five is the length of "$HOME", so the slash after it stays: with a home of
            // /home/ann, "$HOME/Songs" becomes /home/ann/Songs.
            if (value.startsWith ("$HOME"))
                value = Paths::home().getFullPathName() + value.substring (5);

            // The first matching line decides. The value may still be relative or empty;
            // userFolder() checks that.
            return value;
        }

        return {};
    }
} // namespace

// HOME comes before the password database, so setting it moves everything built on this folder.
juce::File Paths::home()
{
    const auto value = environment ("HOME");

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    // getpwuid() gives null when the user has no entry, which leaves the root folder as the last
    // resort.
    if (const auto* entry = getpwuid (getuid()))
        return juce::File (juce::String::fromUTF8 (entry->pw_dir));

    return juce::File ("/");
}

juce::File Paths::configHome() { return xdgBase ("XDG_CONFIG_HOME", ".config"); }
juce::File Paths::cacheHome()  { return xdgBase ("XDG_CACHE_HOME", ".cache"); }
juce::File Paths::stateHome()  { return xdgBase ("XDG_STATE_HOME", ".local/state"); }
juce::File Paths::dataHome()   { return xdgBase ("XDG_DATA_HOME", ".local/share"); }

juce::File Paths::userFolder (const juce::String& name, const juce::String& fallbackName)
{
    // The joined name is a temporary that lives until the end of this statement, long enough for
    // the lookup to use its raw pointer.
    const auto variable = environment (("XDG_" + name + "_DIR").toRawUTF8());
    if (juce::File::isAbsolutePath (variable))
        return juce::File (variable);

    const auto entry = userDirsEntry (name);
    if (juce::File::isAbsolutePath (entry))
        return juce::File (entry);

    return home().getChildFile (fallbackName);
}

juce::File Paths::desktop()   { return userFolder ("DESKTOP", "Desktop"); }
juce::File Paths::documents() { return userFolder ("DOCUMENTS", "Documents"); }
juce::File Paths::music()     { return userFolder ("MUSIC", "Music"); }
juce::File Paths::videos()    { return userFolder ("VIDEOS", "Videos"); }
juce::File Paths::pictures()  { return userFolder ("PICTURES", "Pictures"); }

//==============================================================================
juce::File Paths::roamingSolviFolder() { return configHome().getChildFile ("Solvi"); }
juce::File Paths::appDataFolder()      { return roamingSolviFolder().getChildFile ("depot"); }
juce::File Paths::registryFile()       { return roamingSolviFolder().getChildFile ("registry.json"); }
juce::File Paths::cacheFolder()        { return cacheHome().getChildFile ("Solvi/depot/cache"); }
juce::File Paths::logFolder()          { return stateHome().getChildFile ("Solvi/depot/log"); }
juce::File Paths::crashFolder()        { return stateHome().getChildFile ("Solvi/depot/crashes"); }
// On this platform these are the user's own documents, so XDG_DOCUMENTS_DIR moves the family
// settings and the default content folder too.
juce::File Paths::publicDocuments()    { return documents(); }
juce::File Paths::defaultUserContentFolder() { return publicDocuments().getChildFile ("Solvi/User Content"); }
juce::File Paths::commonAppData()      { return dataHome().getChildFile ("Solvi"); }
juce::File Paths::programFiles()       { return home().getChildFile (".local/opt"); }
juce::File Paths::defaultVst2Folder()  { return home().getChildFile (".vst"); }

juce::File Paths::familySettingsFile (const juce::String& family)
{
    // Family names come from the server; one that is not a plain name would lead out
    // of the Solvi folder, so it has no settings file.
    const auto name = family.toLowerCase();

    // The check sees the lower-case name, the same text that becomes the folder name. A refused
    // name gives an empty File, which callers must tell apart from a real path.
    if (! isPlainName (name))
        return {};

    return publicDocuments().getChildFile ("Solvi").getChildFile (name).getChildFile ("settings.json");
}

juce::File Paths::runtimeFolder()
{
    const auto value = environment ("XDG_RUNTIME_DIR");
    // The fallback lies in the user's configuration folder, so locks kept there are still separate
    // for each user.
    return juce::File::isAbsolutePath (value) ? juce::File (value) : roamingSolviFolder();
}

juce::File Paths::tempFolder()
{
    const auto value = environment ("TMPDIR");
    return juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File ("/tmp");
}

juce::Array<juce::File> Paths::systemFolders()
{
    juce::Array<juce::File> folders;

    // The paths are listed without looking at the disk, so some may not exist on a given machine.
    for (const auto* path : { "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc",
                              "/opt", "/var", "/boot", "/proc", "/sys", "/dev" })
        folders.add (juce::File (path));

    return folders;
}
} // namespace Solvi
