// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessMutex.h"

#include <cerrno>
#include <cstring>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace Solvi
{
namespace
{
    /** Binds a new socket to the abstract name; returns the socket or -1 with errno set. */
    int bindAbstract (const juce::String& name)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;

        const auto utf8 = name.toStdString();
        const auto length = std::min (utf8.size(), sizeof (address.sun_path) - 1);
        // A leading zero byte puts the name in the abstract namespace: no file, no cleanup.
        std::memcpy (address.sun_path + 1, utf8.data(), length);

        const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;

        const auto size = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);

        if (bind (fd, reinterpret_cast<const sockaddr*> (&address), size) != 0)
        {
            const auto error = errno;
            close (fd);
            errno = error;
            return -1;
        }

        return fd;
    }
} // namespace

bool ProcessMutex::holdForProcessLife (const juce::String& name)
{
    return bindAbstract (name) >= 0;
}

bool ProcessMutex::isHeld (const juce::String& name)
{
    const int fd = bindAbstract (name);

    if (fd >= 0)
    {
        close (fd);
        return false;
    }

    return errno == EADDRINUSE;
}
} // namespace Solvi
