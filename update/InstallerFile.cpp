// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/InstallerFile.h"

#include "common/LogRedaction.h"
#include "diagnostics/Logging.h"
#include "modules/Network/BodyLimits.h"
#include "modules/Network/CurlInputStream.h"
#include "platform/Paths.h"
#include "platform/linux/ProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace InstallerFile
{
namespace
{
/** A new folder only we can enter, in the cache folder; File() when none was made. */
juce::File makePrivateFolder()
{
    const auto parent = Solvi::Paths::cacheFolder().getChildFile ("updates");
    if (! parent.createDirectory())
        return {};

    auto pattern = parent.getChildFile ("solvi-depot-update-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (mkdtemp (buffer.data()) == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (buffer.data()));
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}

/** Streams the body into a file that did not exist before; false on any shortfall. */
bool copyBody (Solvi::CurlInputStream& stream, const juce::File& target)
{
    const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
    {
        Solvi::log ("Write failed: " + juce::String (fileName), Solvi::logError);
        return false;
    }

    juce::HeapBlock<char> block (64 * 1024);
    juce::int64 received = 0;
    bool written = true;

    // A longer body is no installer of ours; it is read no further than a block past the
    // limit, so it cannot fill the disk.
    const auto announced = stream.getTotalLength();
    bool tooLong = announced > Solvi::BodyLimits::installer;

    while (! tooLong)
    {
        const auto n = stream.read (block.get(), 64 * 1024);
        if (n <= 0)
            break;
        received += n;
        tooLong = received > Solvi::BodyLimits::installer;
        if (! tooLong && ! writeAll (fd, block.get(), (size_t) n))
        {
            written = false;
            break;
        }
    }

    written = ::close (fd) == 0 && written;

    if (! written)
    {
        Solvi::log ("Write failed: " + juce::String (fileName), Solvi::logError);
        return false;
    }

    if (tooLong)
    {
        Solvi::log ("The update installer was refused: " + Solvi::bodyTooLargeText (Solvi::BodyLimits::installer),
                    Solvi::logError);
        return false;
    }

    // A transport error or a body shorter than announced leaves a cut-off program.
    if (! stream.isUsable() || (announced >= 0 && announced != received) || received == 0)
    {
        Solvi::log ("The update installer did not arrive complete", Solvi::logError);
        return false;
    }

    return true;
}
} // namespace

bool isAcceptableAddress (const juce::URL& url)
{
    if (url.getScheme().equalsIgnoreCase ("https"))
        return true;

    Solvi::log ("Refused to download the update installer from an address that is not https: "
                    + Solvi::addressForLog (url.toString (false)),
                Solvi::logError);
    return false;
}

juce::File save (Solvi::CurlInputStream& stream)
{
    stream.setMaxBodyBytes (Solvi::BodyLimits::installer);

    if (! stream.connect (nullptr))
        return {};

    if (const auto status = stream.getStatusCode(); status != 200)
    {
        Solvi::log ("The update installer was not served (HTTP " + juce::String (status) + ")", Solvi::logError);
        return {};
    }

    const auto folder = makePrivateFolder();
    if (folder == juce::File())
    {
        Solvi::log ("Write failed: " + juce::String (fileName), Solvi::logError);
        return {};
    }

    const auto installer = folder.getChildFile (fileName);
    if (! copyBody (stream, installer))
    {
        folder.deleteRecursively();
        return {};
    }

    return installer;
}

bool start (const juce::File& installer)
{
    // Executed through a descriptor it inherits: an installer that reads itself as it
    // runs (a script, a self-extracting archive) still can once its folder is gone.
    bool started = false;
    int error = 0;
    if (const auto fd = ::open (installer.getFullPathName().toRawUTF8(), O_RDONLY); fd >= 0)
    {
        started = Solvi::startProgram ("/proc/self/fd/" + juce::String (fd), { installer.getFullPathName(), silentArgument });
        error = errno;
        ::close (fd);
    }
    else
    {
        error = errno;
    }

    if (! started)
        Solvi::log ("Could not start " + installer.getFullPathName() + ": " + juce::String (std::strerror (error)),
                    Solvi::logError);

    installer.getParentDirectory().deleteRecursively();
    return started;
}
} // namespace InstallerFile
