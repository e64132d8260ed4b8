// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json_fwd.hpp>

class ContentFolders;
class ProductSet;

namespace Solvi
{
class JsonFile;
}

/** One-way moves of what older plug-in versions left in older places or under older
    names, and the renames the server asks for.

    Newer plug-in versions keep user data and presets elsewhere; these move what older
    versions left behind. The marked ones run once per settings file ("/merge/<family>",
    "/rename/zorvan", "/rename_tg/zorvan"); the others only move what is still in the old
    place. The product-bound ones do nothing unless the product's family and version call
    for them. Message thread, or a job holding the message-manager lock.
*/
class ContentMigrations
{
public:
    ContentMigrations (const ProductSet& products, const ContentFolders& folders, Solvi::JsonFile& settings);

    /** Moves the user data of the families' legacy folders into plug-in user folders
        that do not exist yet. */
    void migrateLegacyUserFolders();
    void moveUserContent (int id);
    void mergeUserContent (int id);
    void renameFxPresets (int id);
    void renameTranceGatePresets (int id);

    /** The migrations an owned-products reply runs, for their fixed product ids. */
    void migrateOwnedContent();

    /** The migrations that follow a successful installer run of the product. */
    void migrateInstalledContent (int id);

    /** Applies each "old > new" entry of the reply's rename list. */
    void applyRenameList (const nlohmann::json& list);

    /** Moves a file, or with a trailing "/" a folder's files, to the new path and points
        the family's likes, history and bookmarks at moved presets. Both paths must start
        with a path variable and stay inside its folder, else nothing changes. */
    void applyRename (const juce::String& oldPath, const juce::String& newPath);

private:
    const ProductSet& products;
    const ContentFolders& folders;
    Solvi::JsonFile& settings;

    JUCE_DECLARE_NON_COPYABLE (ContentMigrations)
};
