// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoredSignatures.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Depot
{
namespace fs = std::filesystem;

namespace
{
    // Writer and reader both build on this prefix. If its text changes, files stored earlier no
    // longer match and count as absent.
    const std::string headerPrefix = std::string (Solvi::Signing::headerName) + ": ";

    // One write call may take only part of the bytes, so this loops and drops what was accepted
    // from the front. A call interrupted by a signal is repeated.
    bool writeAll (int fd, std::string_view bytes)
    {
        while (! bytes.empty())
        {
            const auto written = ::write (fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            // Zero counts as failure too, otherwise a descriptor that accepts nothing would keep
            // the loop running forever.
            if (written <= 0)
                return false;
            bytes.remove_prefix (static_cast<std::size_t> (written));
        }
        return true;
    }
} // namespace

// Kinds that differ only in "/" and "-" map to the same file, which is why readStoredDocument
// compares the kind inside the header as well.
fs::path storedDocumentFile (const fs::path& contentRoot, const std::string& kind)
{
    auto name = kind;
    std::replace (name.begin(), name.end(), '/', '-');
    return contentRoot / "signed" / (name + ".signed");
}

bool storeSignedDocument (const fs::path& contentRoot, const Solvi::Signing::Envelope& envelope, std::string_view body,
                          std::string& problem)
{
    const auto file = storedDocumentFile (contentRoot, envelope.kind);
    const auto folder = file.parent_path();
    std::error_code error;
    fs::create_directories (folder, error);
    // The server, perhaps another user, reads them; nobody but their owner may change them,
    // whatever the umask of the one who signs.
    if (error || ::chmod (folder.c_str(), 0755) != 0)
    {
        problem = "cannot make " + folder.string() + ": " + (error ? error.message() : std::strerror (errno));
        return false;
    }

    // The temporary file sits in the same folder, hence on the same file system, as rename needs
    // to replace the target in one step.
    const auto temporary = file.string() + ".new";
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The umask can narrow the mode given to open, so fchmod sets it again. The fsync comes before
    // the rename, so the final name is not given to data still waiting to be written.
    const bool written = fd >= 0 && ::fchmod (fd, 0644) == 0
                         && writeAll (fd, headerPrefix + Solvi::Signing::formatHeader (envelope) + "\n\n")
                         && writeAll (fd, body) && ::fsync (fd) == 0;
    // Saved at once, because close may overwrite errno before the message is built.
    const auto writeError = errno;
    if (fd >= 0)
        ::close (fd);
    if (! written || ::rename (temporary.c_str(), file.c_str()) != 0)
    {
        problem = "cannot write " + file.string() + ": " + std::strerror (written ? errno : writeError);
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

std::optional<StoredDocument> readStoredDocument (const fs::path& contentRoot, const std::string& kind)
{
    std::ifstream in (storedDocumentFile (contentRoot, kind), std::ios::binary);
    if (! in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto bytes = std::move (text).str();

    // The first empty line ends the header, so a body may contain empty lines of its own.
    const auto end = bytes.find ("\n\n");
    if (bytes.rfind (headerPrefix, 0) != 0 || end == std::string::npos)
        return std::nullopt;

    StoredDocument stored;
    stored.header = bytes.substr (headerPrefix.size(), end - headerPrefix.size());
    const auto envelope = Solvi::Signing::parseHeader (stored.header);
    if (! envelope || envelope->kind != kind)
        return std::nullopt;
    stored.envelope = *envelope;
    stored.body = bytes.substr (end + 2);
    return stored;
}
} // namespace Depot
