// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** A fuzz target's own folder in the temporary folder, for the files the program writes and
    reads back. Emptied before each input, so that what one input left behind cannot change
    how the next is read (a crash must repeat from its input alone); removed at exit. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("solvi-fuzz", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    /** The folder, emptied. */
    const juce::File& emptied()
    {
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
