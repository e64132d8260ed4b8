// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

namespace
{
using Solvi::Paths;

// Checks where the application's folders and files lie under a sandboxed home. The locations come
// from the XDG environment variables, from user-dirs.dirs for folders such as the desktop, or from
// defaults below home. The tests change the environment or that file between calls, so the order
// of their steps matters.
TEST (Paths, FollowTheXdgVariablesAndFallBackToHome)
{
    Solvi::test::Sandbox sandbox;
    const auto home = sandbox.home();

    EXPECT_EQ (Paths::appDataFolder(), home.getChildFile (".config/Solvi/depot"));
    EXPECT_EQ (Paths::cacheFolder(), home.getChildFile (".cache/Solvi/depot/cache"));
    EXPECT_EQ (Paths::logFolder(), home.getChildFile (".local/state/Solvi/depot/log"));
    EXPECT_EQ (Paths::crashFolder(), home.getChildFile (".local/state/Solvi/depot/crashes"));
    EXPECT_EQ (Paths::commonAppData(), home.getChildFile (".local/share/Solvi"));
    EXPECT_EQ (Paths::registryFile(), home.getChildFile (".config/Solvi/registry.json"));
    EXPECT_EQ (Paths::programFiles(), home.getChildFile (".local/opt"));
    EXPECT_EQ (Paths::defaultVst2Folder(), home.getChildFile (".vst"));
    // The family name is turned to lower case for its folder: "Zorvan" gives "zorvan".
    EXPECT_EQ (Paths::familySettingsFile ("Zorvan"), home.getChildFile ("Documents/Solvi/zorvan/settings.json"));
    EXPECT_EQ (Paths::defaultUserContentFolder(), home.getChildFile ("Documents/Solvi/User Content"));

    // A relative XDG value is invalid by the standard and ignored.
    setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ (Paths::appDataFolder(), home.getChildFile (".config/Solvi/depot"));
}

TEST (Paths, UserFoldersComeFromUserDirsWithHomeExpanded)
{
    Solvi::test::Sandbox sandbox;
    // With both variables gone, the answers must come from the defaults first and then from the
    // file written below.
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_DESKTOP_DIR");

    EXPECT_EQ (Paths::documents(), sandbox.home().getChildFile ("Documents")) << "default without user-dirs.dirs";

    Paths::configHome().createDirectory();
    Paths::configHome().getChildFile ("user-dirs.dirs").replaceWithText (
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOCUMENTS_DIR=\"/data/Dokumente\"\n");

    EXPECT_EQ (Paths::desktop(), sandbox.home().getChildFile ("Schreibtisch"));
    // An absolute path without $HOME is taken as it stands. The same call gave the default before
    // the file was written, so the earlier answer must not be remembered.
    EXPECT_EQ (Paths::documents(), juce::File ("/data/Dokumente"));
    // The file has no line for music, so that folder keeps its default although the other two are
    // redirected.
    EXPECT_EQ (Paths::music(), sandbox.home().getChildFile ("Music"));
}

TEST (Paths, FamilyNamesThatAreNotPlainNamesHaveNoSettingsFile)
{
    Solvi::test::Sandbox sandbox;

    // The name becomes one folder in the path, so a name that is empty, points to the same or a
    // parent folder, or contains either kind of slash gives an empty File.
    for (const auto* name : { "", ".", "..", "../../etc", "a/b", "a\\b" })
        EXPECT_EQ (Paths::familySettingsFile (name), juce::File()) << name;
}
} // namespace
