// SPDX-License-Identifier: GPL-3.0-or-later
#include "StaticContent.h"

#include "common/Crc32c.h"
#include "common/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace Solvi::bench
{
namespace
{
// Raised whenever the content or the manifest's form changes, so older folders are made anew.
constexpr int layoutVersion = 1;

// The state is taken by reference and moves on by one step per call, so repeated calls give a
// sequence fixed by its start value.
std::uint64_t splitMix (std::uint64_t& state)
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// `index` counts from 0 and the names from 1. With 2 files per folder, index 250 falls in group
// 125 and becomes set2/group26/sample251.bin; a count of 0 or less puts all files side by side.
std::string relativePath (size_t index, int filesPerFolder)
{
    if (filesPerFolder <= 0)
        return "file" + std::to_string (index + 1) + ".bin";
    const auto group = index / (size_t) filesPerFolder;
    // Names that need no escaping in an address.
    return "set" + std::to_string (group / 100 + 1) + "/group" + std::to_string (group % 100 + 1) + "/sample"
           + std::to_string (index + 1) + ".bin";
}

/** The first line of a manifest: what the folder was made for. */
std::string manifestHeader (const std::vector<std::int64_t>& sizes, int filesPerFolder)
{
    // The sizes are folded in one after another, so their order counts as well as their values.
    // The product's name is not part of the header, since the folder carries it.
    std::uint64_t hash = 1469598103934665603ull;
    for (const auto size : sizes)
        hash = (hash ^ (std::uint64_t) size) * 1099511628211ull;
    return "layout " + std::to_string (layoutVersion) + " files " + std::to_string (sizes.size()) + " per-folder "
           + std::to_string (filesPerFolder) + " sizes " + std::to_string (hash);
}

/** Writes one file of pseudo-random content from `seed`; its CRC-32C, or nothing when
    it could not be written. */
std::optional<std::uint32_t> writeContent (const juce::File& file, std::int64_t size, std::uint64_t seed, std::vector<std::uint64_t>& block)
{
    // Truncating matters when a file is written again with another seed: nothing of the earlier
    // attempt stays.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::nullopt;

    Crc32c crc;
    bool ok = true;
    for (std::int64_t left = size; left > 0 && ok;)
    {
        // `block` is scratch space lent by the caller and sets the piece size. With its 131072
        // words of 8 bytes, a file of 1.5 MiB is written as 1 MiB and then 0.5 MiB.
        const auto bytes = (size_t) std::min<std::int64_t> (left, (std::int64_t) (block.size() * sizeof (std::uint64_t)));
        // Rounds up to whole words: the last 10 bytes need 2 words, of which only 10 bytes are
        // summed and written.
        for (size_t i = 0; i < (bytes + 7) / 8; ++i)
            block[i] = splitMix (seed);
        crc.update (block.data(), bytes);
        // A short write counts as a failure and ends the loop.
        ok = ::write (fd, block.data(), bytes) == (ssize_t) bytes;
        left -= (std::int64_t) bytes;
    }
    // `close` stands first so that the descriptor is released even after a failed write.
    ok = ::close (fd) == 0 && ok;
    return ok ? std::optional<std::uint32_t> (crc.value()) : std::nullopt;
}

/** The product as the manifest in `folder` lists it, when it is the one asked for and
    every file still has its size. */
std::optional<StaticProduct> readManifest (const juce::File& folder, const std::string& header)
{
    // A folder without a manifest fails at the first `getline` and so counts as not made yet. File
    // contents are not read again here; only presence and size are checked. The product's name
    // stays unset for the caller to fill in.
    std::ifstream in (folder.getChildFile (".manifest").getFullPathName().toStdString());
    std::string line;
    if (! std::getline (in, line) || line != header)
        return std::nullopt;

    StaticProduct product;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        StaticFile file;
        fields >> file.crc >> file.size;
        // The path is the rest of the line after the two numbers, in the order
        // `prepareStaticProduct` writes them.
        std::getline (fields >> std::ws, file.path);
        struct stat info {};
        if (file.path.empty() || ::stat (folder.getChildFile (file.path).getFullPathName().toRawUTF8(), &info) != 0
            || info.st_size != file.size)
            return std::nullopt;
        product.totalBytes += file.size;
        product.files.push_back (std::move (file));
    }
    return product;
}
} // namespace

nlohmann::json StaticProduct::fileList (const std::string& contentUrl) const
{
    auto list = nlohmann::json { { "files", nlohmann::json::array() }, { "urls", nlohmann::json::object() }, { "total_length", totalBytes } };
    for (const auto& file : files)
    {
        // The manifest holds no SHA-256, so each call reads every file in full; a file that gives
        // no digest is listed with an empty string.
        const auto sha256 = Sha256::ofFile (staticContentFolder().getChildFile (name).getChildFile (file.path).getFullPathName().toStdString());
        list["files"].push_back ({ { "NAME", "$zorvan$/" + name + "/" + file.path }, { "SIZE", file.size }, { "CRC32C", file.crc },
                                   { "SHA256", sha256 ? Sha256::toHex (*sha256) : std::string() } });
        // Addresses are keyed by the checksum in decimal, so two files with the same CRC-32C would
        // share one entry. `prepareStaticProduct` keeps the checksums distinct for this.
        list["urls"][std::to_string (file.crc)] = contentUrl + "/static/" + name + "/" + file.path;
    }
    return list;
}

// Same order as `files` and `urls`, so one index means the same file in all three.
std::vector<juce::File> StaticProduct::localFiles() const
{
    std::vector<juce::File> result;
    for (const auto& file : files)
        result.push_back (staticContentFolder().getChildFile (name).getChildFile (file.path));
    return result;
}

// The name and path go in unescaped, so a product's name must be usable in an address as it is.
std::vector<std::string> StaticProduct::urls (const std::string& contentUrl) const
{
    std::vector<std::string> result;
    for (const auto& file : files)
        result.push_back (contentUrl + "/static/" + name + "/" + file.path);
    return result;
}

juce::File staticContentFolder()
{
    // bin/ lies in the build folder.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile ("bench-content");
}

// Reuses the folder when its manifest matches, otherwise builds it anew. On failure it returns a
// product with no name and no files, which the caller has to check for.
StaticProduct prepareStaticProduct (const std::string& name, const std::vector<std::int64_t>& sizes, int filesPerFolder)
{
    const auto folder = staticContentFolder().getChildFile (name);
    const auto header = manifestHeader (sizes, filesPerFolder);
    if (auto existing = readManifest (folder, header))
    {
        existing->name = name;
        return *existing;
    }

    std::fprintf (stderr, "product_bench: making the static content of %s (once per machine)\n", name.c_str());
    // The content grows in a sibling folder and takes the final name only when complete, so a run
    // broken off midway leaves no half-filled folder to be mistaken for a finished one. Leftovers
    // of such a run are cleared first.
    const auto fresh = folder.getSiblingFile (name + ".new");
    fresh.deleteRecursively();

    StaticProduct product;
    product.name = name;
    std::unordered_set<std::uint32_t> checksums;
    std::vector<std::uint64_t> block (1 << 17);
    // `std::hash` may differ between standard libraries, so the checksums come from the files as
    // written and are kept in the manifest.
    const auto nameSeed = std::hash<std::string>() (name);
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        StaticFile file { relativePath (i, filesPerFolder), sizes[i], 0 };
        const auto target = fresh.getChildFile (file.path);
        if (! target.getParentDirectory().createDirectory())
            return {};
        // Another seed for a file whose checksum another file has already.
        for (std::uint64_t salt = 0;; ++salt)
        {
            // The index gives each file its own seed and the salt changes the upper 16 bits,
            // starting with 0, which leaves the seed as it is. A retry overwrites the same file.
            const auto crc = writeContent (target, file.size, nameSeed ^ (i * 0x100000001b3ull) ^ (salt << 48), block);
            if (! crc)
                return {};
            if (checksums.insert (*crc).second)
            {
                file.crc = *crc;
                break;
            }
        }
        product.totalBytes += file.size;
        product.files.push_back (std::move (file));
    }

    std::ofstream manifest (fresh.getChildFile (".manifest").getFullPathName().toStdString());
    manifest << header << '\n';
    for (const auto& file : product.files)
        manifest << file.crc << ' ' << file.size << ' ' << file.path << '\n';
    // Closing flushes the buffered lines, so a full disk may show only now; the stream is
    // therefore tested afterwards. The old folder is deleted only once the new manifest is
    // written.
    manifest.close();
    if (! manifest || (folder.exists() && ! folder.deleteRecursively()) || ! fresh.moveFileTo (folder))
        return {};
    return product;
}

std::vector<std::int64_t> librarySizes (int count)
{
    // Mostly 1-64 KB, spread evenly over the scale of sizes; one file in fifty 64 KB-1 MB.
    juce::Random random (20000 + count);
    // The generator is seeded from `count`, so the same count gives the same sizes, hence the same
    // manifest header and a reusable folder.
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < count; ++i)
    {
        const auto large = random.nextInt (50) == 0;
        const auto low = large ? 64.0 * 1024 : 1024.0, high = large ? 1024.0 * 1024 : 64.0 * 1024;
        // The exponent runs from 0 up to but not including 1, so `high` is never reached. A draw
        // of 0.5 gives 8 KB for a small file and 256 KB for a large one, the geometric middle of
        // each range.
        sizes.push_back ((std::int64_t) (low * std::pow (high / low, random.nextDouble())));
    }
    return sizes;
}
} // namespace Solvi::bench
