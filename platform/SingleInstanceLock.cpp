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

bool SingleInstanceLock::tryEnter()
{
    if (fd >= 0)
        return true;

    file.getParentDirectory().createDirectory();

    // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
    // the lock beyond this process.
    const int handle = open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;

    // The lock belongs to this one opening of the file, so a second object in the same process is
    // refused too.
    if (flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        close (handle);
        return false;
    }

    fd = handle;
    return true;
}

void SingleInstanceLock::exit()
{
    if (fd < 0)
        return;

    flock (fd, LOCK_UN);
    close (fd);
    fd = -1;
}
} // namespace Solvi
