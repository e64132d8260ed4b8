// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Every folder the application uses, derived from HOME, the XDG base-directory
    variables and the XDG user folders (`user-dirs.dirs`). Read from the environment on
    each call, so a test sandboxes everything by pointing HOME and XDG_* elsewhere.
*/
struct Paths
{
    static juce::File home();

    /** XDG base folders, each with its standard default under home(). */
    static juce::File configHome();
    static juce::File cacheHome();
    static juce::File stateHome();
    static juce::File dataHome();

    /** A user folder such as "DESKTOP" or "DOCUMENTS": the XDG_<NAME>_DIR variable, else
        its entry in user-dirs.dirs, else `fallbackName` under home(). */
    static juce::File userFolder (const juce::String& name, const juce::String& fallbackName);

    static juce::File desktop();
    static juce::File documents();
    static juce::File music();
    static juce::File videos();
    static juce::File pictures();

    //==============================================================================
    /** Settings, session files and the last known state: config/Solvi/depot. */
    static juce::File appDataFolder();

    /** config/Solvi: the log window's position file and registry.json. */
    static juce::File roamingSolviFolder();

    /** The stand-in for the registry keys that plug-ins share with us. */
    static juce::File registryFile();

    /** cache/Solvi/depot/cache, holding "products" and "images". */
    static juce::File cacheFolder();

    /** state/Solvi/depot/log and …/crashes. */
    static juce::File logFolder();
    static juce::File crashFolder();

    /** The documents folder every user of the machine shares with the plug-ins. */
    static juce::File publicDocuments();

    /** publicDocuments()/Solvi/<family in lower case>/settings.json; none for a name that
        is not a plain name (see isPlainName). */
    static juce::File familySettingsFile (const juce::String& family);

    /** publicDocuments()/Solvi/User Content */
    static juce::File defaultUserContentFolder();

    /** data/Solvi: what the catalog calls "$app$". */
    static juce::File commonAppData();

    /** ~/.local/opt: per-user applications. */
    static juce::File programFiles();

    /** ~/.vst */
    static juce::File defaultVst2Folder();

    /** $XDG_RUNTIME_DIR, the user's own folder for the session's sockets and locks (the
        system makes it mode 0700), else roamingSolviFolder(). */
    static juce::File runtimeFolder();

    /** $TMPDIR, else /tmp: what the catalog calls "$tmp$". */
    static juce::File tempFolder();

    /** Folders of the operating system, never accepted as content targets. */
    static juce::Array<juce::File> systemFolders();
};
} // namespace Solvi
