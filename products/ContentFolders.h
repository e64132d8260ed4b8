// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "products/PathCheckCache.h"

#include <juce_core/juce_core.h>

#include <map>
#include <utility>
#include <vector>

/** Where content goes: the path variables ("$zorvan$" → the family's library folder,
    "$tmp$", "$app$"), the VST2 and user folders, and the rule that a path the server names
    stays inside its variable's folder. Any thread; the folders change on the message
    thread only.
*/
class ContentFolders
{
public:
    ContentFolders();

    /** Back to "$tmp$" and "$app$" only. */
    void resetPathVariables();
    void setPathVariable (const juce::String& family, const juce::String& folder);

    /** Every variable and its folder, as they are now. */
    std::map<juce::String, juce::String> getPathVariables() const;

    /** Replaces every path variable in the path; empty when a "$" is left over, or when a
        path that starts with a variable would leave that variable's folder. */
    juce::String expandPath (const juce::String& path, PathCheckCache* cache = nullptr) const;

    /** Where a file named by the server goes: it must start with a path variable and stay
        inside that variable's folder, else it is refused (logged at ERR) and the result
        is File(). A pass over many files may hand the same cache to each call. */
    juce::File resolveServerPath (const juce::String& path, PathCheckCache* cache = nullptr) const;

    /** The family's library folder as its variable holds it; empty for an unknown family. */
    juce::String getLibraryFolder (const juce::String& family) const;

    /** The family's library folder as its settings file stores it. */
    static juce::String getStoredLibraryFolder (const juce::String& family);

    /** The default library folder of a family given the existing sibling families'
        folders (in family order) and the content roots with their free space. */
    static juce::String chooseDefaultLibraryFolder (const juce::String& family, const juce::StringArray& siblingFolders,
                                                    const std::vector<std::pair<juce::File, juce::int64>>& roots);

    /** Whether the folder and the folders a library holds can be written. */
    static bool isUsableLibraryFolder (const juce::File& folder);

    juce::File getVst2Folder() const;
    void setVst2Folder (const juce::String& folder);
    juce::File getUserFolder() const;
    void setUserFolder (const juce::String& folder);

private:
    mutable juce::CriticalSection lock;
    std::map<juce::String, juce::String> pathVariables;
    juce::String vst2Folder, userFolder;

    JUCE_DECLARE_NON_COPYABLE (ContentFolders)
};
