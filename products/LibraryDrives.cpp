// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's part in libraries on drives that come and go (a USB disk, a network share):
// each library keeps the mount point of its drive, a library whose drive is away keeps its
// products' states and gets nothing made in its place, and the mount table is watched so
// that the library comes back by itself when the drive is mounted again.
#include "products/ProductManager.h"

#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/Paths.h"
#include "settings/JsonFile.h"

using Solvi::log;

namespace
{
/** The key of a family's settings that keeps the mount point its library was last seen on. */
constexpr const char* driveKey = "/library_drive";
} // namespace

bool ProductManager::isLibraryDriveConnected (const juce::String& family, const juce::String& folder)
{
    if (! juce::File::isAbsolutePath (folder))
        return false;

    // A record of a drive the folder does not lie on is from before it was pointed elsewhere.
    const juce::File library (folder);
    const juce::File recorded (Solvi::JsonFile (Solvi::Paths::familySettingsFile (family)).get (driveKey, juce::String()));
    if (recorded != juce::File() && (library == recorded || library.isAChildOf (recorded))
        && ! Solvi::isMountedAt (recorded.getFullPathName()))
        return false;

    return Solvi::isDrivePresent (library);
}

bool ProductManager::isLibraryAway (const juce::String& familyWord)
{
    // Products name their family by its key ("zorvan"); settings go by its name ("Zorvan").
    auto family = familyWord;
    for (const auto& known : getFamilies())
        if (known.equalsIgnoreCase (familyWord))
            family = known;

    const auto known = awayLibraries.find (family);
    if (known != awayLibraries.end())
        return known->second;

    const auto away = ! isLibraryDriveConnected (family, getStoredLibraryFolder (family));
    if (away)
        log ("Drive not connected: the " + family + " library at " + getStoredLibraryFolder (family)
                 + " keeps its products' states until the drive is there again",
             Solvi::logWarning);
    awayLibraries[family] = away;
    return away;
}

void ProductManager::recordLibraryDrive (const juce::String& family)
{
    const juce::File library (getStoredLibraryFolder (family));
    if (! juce::File::isAbsolutePath (library.getFullPathName()) || isLibraryAway (family) || ! library.isDirectory())
        return;

    Solvi::JsonFile familySettings (Solvi::Paths::familySettingsFile (family));
    const auto mount = Solvi::removableMountOf (library);
    if (familySettings.get (driveKey, juce::String()) == mount)
        return;

    familySettings.set (driveKey, mount);
    if (! familySettings.save())
        log ("Failed to save: " + familySettings.getFile().getFullPathName(), Solvi::logError);
}

void ProductManager::libraryDrivesChanged()
{
    bool changed = false;
    for (const auto& family : getFamilies())
    {
        const auto wasAway = isLibraryAway (family);
        const auto away = ! isLibraryDriveConnected (family, getStoredLibraryFolder (family));
        if (away == wasAway)
            continue;

        awayLibraries[family] = away;
        changed = true;
        if (away)
        {
            log ("Drive not connected: the " + family + " library at " + getStoredLibraryFolder (family) + " is away", Solvi::logWarning);
            continue;
        }

        log ("Drive connected again: the " + family + " library at " + getStoredLibraryFolder (family), Solvi::logInfo);
        recordLibraryDrive (family);
        for (const auto id : getProductIds())
            if (productSet.find (id)->family.equalsIgnoreCase (family))
                verifyProduct (id, false, false);
    }

    if (changed)
        events.foldersChanged();
}
