// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileListCache.h"

#include "TextHelpers.h"
#include "common/Crc32c.h"
#include "common/Sha256.h"

#include <algorithm>
#include <sys/stat.h>

namespace Depot
{
namespace fs = std::filesystem;

namespace
{
    // Scans a product's folder into a name-sorted list of files with checksums, a total length and
    // a stamp that identifies the state of the whole list. list() accepts top folders whose names
    // use lower-case letters, digits and underscores, walks each one and asks fileCrc32c() for a
    // checksum where the remembered entry no longer fits the file. The remembered entries cover
    // all products and are guarded by one mutex held during the scan, so a second call on the same
    // object waits, even while a large file is being read.
    bool isVariableName (const std::string& name)
    {
        return ! name.empty()
               && std::all_of (name.begin(), name.end(), [] (char c)
                               { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
    }
} // namespace

std::optional<FileChecksums> fileChecksums (const fs::path& file)
{
    Solvi::Crc32c crc;
    const auto sha = Solvi::Sha256::ofFile (file.string(), [&crc] (const char* data, std::size_t size) { crc.update (data, size); });
    if (! sha)
        return std::nullopt;
    return FileChecksums { crc.value(), Solvi::Sha256::toHex (*sha) };
}

FileListCache::FileListCache (fs::path folder) : productsFolder (std::move (folder)) {}

fs::path FileListCache::folderOf (std::uint32_t productId) const
{
    return productsFolder / std::to_string (productId);
}

std::optional<ProductFileList> FileListCache::list (std::uint32_t productId)
{
    const auto folder = folderOf (productId);
    std::error_code error;
    if (! fs::is_directory (fs::symlink_status (folder, error)))
        return std::nullopt;

    ProductFileList result;
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& top : fs::directory_iterator (folder, error))
    {
        const auto variable = top.path().filename().string();
        if (! top.is_directory (error) || top.is_symlink (error) || ! isVariableName (variable))
            continue;

        for (auto it = fs::recursive_directory_iterator (top.path(), error);
             it != fs::recursive_directory_iterator(); it.increment (error))
        {
            if (error)
                break;
            if (it->is_symlink (error) || ! it->is_regular_file (error))
                continue;

            struct stat info {};
            if (::lstat (it->path().c_str(), &info) != 0)
                continue;

            Known now { static_cast<std::uint64_t> (info.st_size),
                        info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec,
                        info.st_ctim.tv_sec * 1000000000ll + info.st_ctim.tv_nsec,
                        static_cast<std::uint64_t> (info.st_ino), 0 };

            auto& remembered = known[it->path().string()];
            if (remembered.size != now.size || remembered.modifiedNs != now.modifiedNs
                || remembered.changedNs != now.changedNs || remembered.inode != now.inode
                || (remembered.crc32c == 0 && now.size > 0))
            {
                const auto sums = fileChecksums (it->path());
                if (! sums)
                    continue;
                now.crc32c = sums->crc32c;
                now.sha256 = sums->sha256;
                remembered = now;
            }

            const auto inside = fs::relative (it->path(), top.path(), error).generic_string();
            ProductFile file;
            file.name = "$" + variable + "$/" + inside;
            file.relativePath = variable + "/" + inside;
            file.size = remembered.size;
            file.crc32c = remembered.crc32c;
            file.sha256 = remembered.sha256;
            file.modified = static_cast<std::time_t> (info.st_mtim.tv_sec);
            result.files.push_back (std::move (file));
        }
    }

    std::sort (result.files.begin(), result.files.end(),
               [] (const ProductFile& a, const ProductFile& b) { return a.name < b.name; });

    Solvi::Crc32c fingerprint;
    std::time_t newest = 0;
    for (const auto& file : result.files)
    {
        result.totalLength += file.size;
        newest = std::max (newest, file.modified);
        const auto line = file.name + "\n" + std::to_string (file.size) + "\n"
                          + std::to_string (file.crc32c) + "\n" + std::to_string (file.modified) + "\n";
        fingerprint.update (line.data(), line.size());
    }

    char hex[16];
    std::snprintf (hex, sizeof (hex), "%08x", fingerprint.value());
    result.stamp = isoUtcTime (newest) + "-" + hex;
    return result;
}
} // namespace Depot
