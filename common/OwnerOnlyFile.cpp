// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/OwnerOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Solvi
{
// Writes the bytes to a new file beside the target, flushes them to disk and only then renames it
// over the target in one step.
bool writeOwnerOnlyFile (const juce::File& file, const void* data, size_t size)
{
    const auto temporary = file.getSiblingFile ("." + file.getFileName() + ".new");
    const auto path = temporary.getFullPathName().toStdString();

    ::unlink (path.c_str());
    // O_EXCL fails if the name exists, even as a symbolic link, so the mode applies to a file
    // created here; a leftover is unlinked first for that reason.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        written += (size_t) n;
    }

    const bool complete = written == size && ::fsync (fd) == 0;

    // The close stands first in the condition so that the descriptor is released after a failed
    // write too.
    if (::close (fd) != 0 || ! complete
        || ::rename (path.c_str(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (path.c_str());
        return false;
    }

    return true;
}

bool writeOwnerOnlyFile (const juce::File& file, const juce::String& text)
{
    return writeOwnerOnlyFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace Solvi
