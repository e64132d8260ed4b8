// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <string>

struct stat;

/** What one pass over many server paths has learned of the disk, so that each folder
    above a file is checked once in that pass: the folders below a path variable's
    folder that are no links, and those that do not exist. It holds while nothing but the
    pass itself writes there: a file check, or the paths of a download batch, whose own
    transfers add only what was not there when the batch began. */
struct PathCheckCache
{
    std::set<std::string> plainFolders, missingFolders;

    /** The last resolved path's own file, when the check of the folders above it had to
        ask for its status anyway (a link is followed, so it is never described here). */
    struct FileStatus
    {
        enum Kind
        {
            notChecked,
            present,
            absent,
            folderAbsent // and so is everything beside it
        };
        Kind kind = notChecked;
        bool regular = false;
        juce::int64 size = 0;
        juce::int64 modifiedSeconds = 0;
    };
    FileStatus lastFile;

    /** The folder of the last file checked, held open once a second file of it comes: the
        status or opening of each further file then walks one name instead of the whole path. */
    class OpenFolder
    {
    public:
        OpenFolder() = default;
        ~OpenFolder();

        /** What lstat() says of the path; 0 on success, as lstat() returns. */
        int linkStatus (const std::string& path, struct stat& info);

        /** Opens the file as open() does, with `flags`; a descriptor, or -1. */
        int openFile (const std::string& path, int flags);

    private:
        void close();

        /** The open folder of the path when it is the folder of the file before it too;
            -1 when the path is to be used whole. */
        int folderOf (const std::string& path);

        std::string folder;
        int descriptor = -1;
        bool openTried = false;

        JUCE_DECLARE_NON_COPYABLE (OpenFolder)
    };
    OpenFolder openFolder;
};
