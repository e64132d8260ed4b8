// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

class ProductManager;

/** The rules by which a folder the user chose becomes the user folder, the VST2 folder or
    a family's library folder, and the two ways a library change is carried out. The
    settings page and the command-line client decide and act through these, so both
    refuse the same folders with the same texts.
*/
struct FolderChoices
{
    /** The chosen folder, or its subfolder "Solvi User Content" when the chosen folder's
        name does not say "User Content". */
    static juce::File userFolderFor (const juce::File& chosen);

    /** The chosen folder, or its subfolder family + " library" when the chosen folder's
        name does not contain the family name. */
    static juce::File libraryFolderFor (const juce::String& family, const juce::File& chosen);

    /** Why plug-ins may not go to this folder (it is, or lies inside, a library folder);
        empty when they may. */
    static juce::String vst2FolderRefusal (const ProductManager& manager, const juce::File& folder);

    /** Why nothing may move while the family's plug-in is open in a host. */
    static juce::String pluginRunningRefusal (const juce::String& family);

    /** Why a chosen folder that could not be created is not taken. */
    static juce::String folderCreationRefusal (const juce::File& folder);

    /** What is wrong with a family's library folder as shown beside its path: "Drive not
        connected: " for one whose drive is away (see ProductManager::isLibraryDriveConnected),
        "Drive not responding: " for one on a mount that does not answer in time, "No write
        access: " for a folder that exists, "Folder does not exist: " for one that does not;
        empty when the folder is usable. */
    static juce::String libraryFolderProblem (const juce::String& family, const juce::String& path);

    /** True for system and personal folders and drive roots, which must not hold content. */
    static bool isUnsuitableForContent (const juce::File& target);

    //==============================================================================
    /** What becomes of a request to give a family another library folder. */
    struct LibraryPlan
    {
        enum Action
        {
            refuse,  // `error` says why; nothing changes
            move,    // the content moves to the target
            repoint, // the family is pointed at the target; nothing moves
            none     // an empty target: nothing to do, nothing to say
        };

        Action action = none;
        juce::String error;
    };

    /** Decides between moving the content and re-pointing the family, and refuses
        unsuitable targets. `move` asks to move; only a current folder named after the
        family is moved. */
    static LibraryPlan planLibraryChange (const ProductManager& manager, const juce::String& family,
                                          const juce::File& target, bool move);

    /** Moves the family's content to the folder (the manager stops all other work). */
    static void relocateLibrary (ProductManager& manager, const juce::String& family,
                                 const juce::String& folder);

    /** Stops all work and makes the folder the family's library folder, moving nothing. */
    static void changeLibraryFolder (ProductManager& manager, const juce::String& family,
                                     const juce::String& folder);

    /** A family name cut before its first ":". */
    static juce::String normaliseFamily (const juce::String& family);

    /** Forward slashes only, ending in exactly one "/". */
    static juce::String normaliseFolder (const juce::String& folder);
};
