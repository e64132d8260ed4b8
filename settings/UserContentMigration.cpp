// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/UserContentMigration.h"

#include "diagnostics/Logging.h"

namespace Solvi
{
// Picks the direct sub-folders by the length of their name alone, then takes the files below them
// at any depth through a date check and a copy. A failed copy is logged and the walk goes on with
// the next file.
void migrateUserContent (const juce::File& appDataFolder)
{
    for (const auto& folder : appDataFolder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (folder.getFileName().length() != 32)
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            const auto source = entry.getFile();
            // The part below the old folder is kept: "cache/a.bin" inside it becomes "cache/a.bin"
            // beside it.
            const auto target = appDataFolder.getChildFile (source.getRelativePathFrom (folder));
            const auto paths = source.getFullPathName() + " to " + target.getFullPathName();

            target.getParentDirectory().createDirectory();

            if (target.exists() && source.getLastModificationTime() <= target.getLastModificationTime())
            {
                log ("No need to copy " + paths, logInfo);
                continue;
            }

            if (source.copyFileTo (target))
                log ("Copy " + paths, logInfo);
            else
                log ("Copy failed " + paths, logError);
        }
    }
}
} // namespace Solvi
