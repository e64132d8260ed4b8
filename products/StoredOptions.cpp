// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/StoredOptions.h"

#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"

// Passes the stored settings to the manager, each read with a fallback: the default folders for
// the two paths, true for both switches and 0 for the limit, whose cast keeps it 64 bits wide.
void applyStoredOptions (ProductManager& manager, const Solvi::JsonFile& settings)
{
    manager.setUserFolder (settings.get ("/userpath", Solvi::Paths::defaultUserContentFolder().getFullPathName()), false);
    manager.setVst2Folder (settings.get ("/vst2path", Solvi::Paths::defaultVst2Folder().getFullPathName()), false);
    manager.setAutoUpdate (settings.get ("/autoupdate", true));
    manager.setShowNotifications (settings.get ("/notifications", true));
    manager.setDownloadLimit (settings.get ("/download_limit", (juce::int64) 0));
}
