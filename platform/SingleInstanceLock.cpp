// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstanceLock.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Solvi
{
// Keeps the lock in an open descriptor: tryEnter() opens the file and locks it, fd is -1 whenever
// nothing is held, and exit() or the destructor gives the lock up. The file stays on disk
// afterwards, so its presence alone says nothing about a holder.
SingleInstanceLock::SingleInstanceLock (const juce::String& name)
    : file (fileFor (name))
{
}

SingleInstanceLock::SingleInstanceLock (const juce::File& lockFile)
    : file (lockFile)
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    exit();
}

juce::File SingleInstanceLock::fileFor (const juce::String& lockName)
{
    return Paths::roamingSolviFolder().getChildFile (lockName + ".lock");
}

bool SingleInstanceLock::tryEnter (const juce::String& holder)
{
    if (fd >= 0)
        return true;

    file.getParentDirectory().createDirectory();

    const int handle = open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;

    if (flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        close (handle);
        return false;
    }

    // Written once the lock is ours: whoever finds it taken reads who runs. A name that
    // could not be written only makes the other copy say less.
    const auto name = holder.toStdString();
    const auto named = ftruncate (handle, 0) == 0 && pwrite (handle, name.data(), name.size(), 0) == (ssize_t) name.size();
    juce::ignoreUnused (named);

    fd = handle;
    return true;
}

juce::String SingleInstanceLock::holderOf (const juce::String& name)
{
    return fileFor (name).loadFileAsString().trim();
}

void SingleInstanceLock::exit()
{
    if (fd < 0)
        return;

    // A name left behind would be read only while the next holder holds the lock, and it
    // writes its own first; emptied, a copy that looks just then reads no one.
    juce::ignoreUnused (ftruncate (fd, 0));
    flock (fd, LOCK_UN);
    close (fd);
    fd = -1;
}
} // namespace Solvi
