// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Depot
{
/** One file of a product as the catalog announces it. */
struct ProductFile
{
    std::string name;         // with its path variable: "$zorvan$/Zorvan/Factory.bank"
    std::string relativePath; // inside the product's folder: "zorvan/Zorvan/Factory.bank"
    std::uint64_t size = 0;
    std::uint32_t crc32c = 0;
    std::string sha256; // lower-case hex
    std::time_t modified = 0;
};

struct ProductFileList
{
    std::vector<ProductFile> files; // sorted by name
    std::uint64_t totalLength = 0;
    std::string stamp; // changes whenever any file's name, size, content or date changes
};

/** File lists made by scanning each product's folder.

    A product's folder is products/<id>/ under the content root; each folder directly in
    it names a path variable ("zorvan" becomes "$zorvan$", "app" becomes "$app$"), and the
    files below it are the product's files. Checksums are remembered per file and computed
    again only when the file's size, modification time, change time or inode differ, so a
    file replaced on disk gets its new CRC-32C and SHA-256 in the next list. Symbolic links are skipped. */
class FileListCache
{
public:
    explicit FileListCache (std::filesystem::path productsFolder);

    /** The current list, or nothing when the product has no folder. */
    std::optional<ProductFileList> list (std::uint32_t productId);

    std::filesystem::path folderOf (std::uint32_t productId) const;

private:
    struct Known
    {
        std::uint64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t inode = 0;
        std::uint32_t crc32c = 0;
        std::string sha256;
    };

    std::filesystem::path productsFolder;
    std::mutex lock;
    std::map<std::string, Known> known; // key: absolute path
};

struct FileChecksums
{
    std::uint32_t crc32c = 0;
    std::string sha256; // lower-case hex
};

/** CRC-32C and SHA-256 of a whole file, in one read of it in pieces; nothing when it
    cannot be read. */
std::optional<FileChecksums> fileChecksums (const std::filesystem::path& file);
} // namespace Depot
