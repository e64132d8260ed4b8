// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ElevationScript.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Solvi
{
// Builds the shell script for file operations and stores it as a new executable file. compose()
// passes each path through quote() and fixes the order: deletions, folders, then moves, which need
// their target folders in place. It looks at the disk while composing, so the script reflects what
// existed then; write() saves the finished text.
juce::String ElevationScript::quote (const juce::String& text)
{
    // A quote cannot stand inside single quotes, so each one closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    return "'" + text.replace ("'", "'\\''") + "'";
}

juce::String ElevationScript::compose (const juce::StringArray& deletions,
                                       const juce::StringArray& folders,
                                       const std::vector<Move>& moves)
{
    juce::String script;

    for (const auto& path : deletions)
    {
        const juce::File file (path);

        // A link is removed itself, never what it points to.
        if (file.isDirectory() && ! file.isSymbolicLink())
            script << "rm -rf -- " << quote (path) << "\n";
        else if (file.existsAsFile() || file.isSymbolicLink())
            script << "rm -f -- " << quote (path) << "\n";
    }

    auto folderList = folders;

    for (const auto& [source, target] : moves)
    {
        const auto parent = juce::File (target).getParentDirectory();

        // The list grows as parents are added, so several moves into one new folder create it
        // once.
        if (! parent.isDirectory() && ! folderList.contains (parent.getFullPathName()))
            folderList.add (parent.getFullPathName());
    }

    // A failed deletion or mkdir does not stop the script; only a failed move makes it end with
    // code 1.
    for (const auto& folder : folderList)
        script << "[ -d " << quote (folder) << " ] || mkdir -p -- " << quote (folder) << "\n";

    script << "\n";

    // -T: the source takes the target's name even when a folder of that name exists,
    // instead of ending up inside it.
    for (const auto& [source, target] : moves)
        script << "mv -f -T -- " << quote (source) << " " << quote (target) << " || exit 1\n";

    script << "exit 0\n";
    return script;
}

juce::File ElevationScript::write (const juce::File& folder, const juce::String& text)
{
    for (int number = 1; number < 10000; ++number)
    {
        const auto file = folder.getChildFile (number == 1 ? juce::String ("copy.sh")
                                                           : "copy" + juce::String (number) + ".sh");
        // O_EXCL makes opening fail when the name is taken, even by a link, so an existing file is
        // never overwritten.
        const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);

        if (fd < 0)
        {
            // Only a taken name leads to the next number; other errors, such as a missing folder,
            // would repeat for each one.
            if (errno == EEXIST)
                continue;

            return {};
        }

        const auto* bytes = text.toRawUTF8();
        const auto size = text.getNumBytesAsUTF8();
        const auto written = ::write (fd, bytes, size);
        const auto closed = close (fd) == 0;

        // A short write or a failed close counts as failure, and the file is removed so that no
        // partial script is left to run.
        if (written == (ssize_t) size && closed)
            return file;

        file.deleteFile();
        return {};
    }

    return {};
}
} // namespace Solvi
