// SPDX-License-Identifier: GPL-3.0-or-later
// The checking side of the product engine on products this program writes to disk itself,
// each figure beside the plain work it cannot avoid, in the same run:
//
// - the deep file check of 1 GiB in 64 MiB files beside reading the same files in 1 MiB
//   blocks, warm (in the page cache) and cold (dropped from it first), the files written
//   as an install writes them and in one piece;
// - products of 2,000, 20,000 and 100,000 files of 1 KB to 1 MB in nested folders: their
//   file list (the server's JSON) parsed and applied, the quick check (size and date of
//   every file) beside a plain lstat of every file, and the deep check beside reads; with
//   the memory each step adds at its peak, and a table of how each figure grows with the
//   count. The file list is read straight from its text, as the engine reads it, beside
//   parsing it into a document first.
#include "Measures.h"
#include "catalog/CatalogParsing.h"
#include "common/Crc32c.h"
#include "common/ServerJson.h"
#include "products/ContentFolders.h"
#include "products/FileCheck.h"
#include "products/ProductEvents.h"
#include "products/ProgressReports.h"
#include "products/WorkQueue.h"
#include "support/Sandbox.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Solvi::bench::Clock;
using Solvi::bench::median;

double secondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double> (Clock::now() - start).count();
}

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "check_bench: %s\n", what.c_str());
    std::exit (1);
}

/** A field of /proc/self/status, in KiB. */
long statusKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::atol (line.c_str() + std::strlen (field) + 1);
    return 0;
}

/** The resident memory the work adds at its peak, in MB: what the heap holds free is given
    back to the system first, so that the work's allocations show, and the kernel's peak
    mark is set back to the present. */
double peakMbAddedBy (const std::function<void()>& work)
{
    ::malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
    const auto before = statusKiB ("VmRSS:");
    work();
    return (double) std::max (0L, statusKiB ("VmHWM:") - before) * 1024.0 / 1e6;
}

//==============================================================================
/** A product written to disk: its files, and the file list the server would send for it. */
struct ProductOnDisk
{
    juce::File root;                 // the family's library folder
    std::vector<std::string> paths;  // each file's full path
    std::string fileList;            // the server's JSON
    juce::int64 totalBytes = 0;
};

/** Fills a buffer with bytes that differ for every seed. */
void fillBytes (std::vector<std::uint8_t>& bytes, size_t size, std::uint64_t seed)
{
    bytes.resize ((size + 7) & ~size_t (7));
    auto state = seed * 0x9e3779b97f4a7c15ull + 1;
    for (size_t i = 0; i < bytes.size(); i += 8)
    {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        std::memcpy (bytes.data() + i, &state, 8);
    }
}

/** Writes the files of the given sizes below `root`, in the folders `folderOf` names,
    each with the date the list gives it, and makes its file list. Each file is written in
    blocks of `writeBlock` bytes: the kernel keeps what one write gave it in page-cache
    pieces of up to that size, and mapping a file costs more the smaller they are. */
ProductOnDisk writeProduct (const juce::File& root, const std::vector<size_t>& sizes,
                            const std::function<std::string (size_t)>& folderOf, size_t writeBlock)
{
    ProductOnDisk product;
    product.root = root;
    root.deleteRecursively();

    std::string files, urls;
    std::vector<std::uint8_t> bytes;
    const std::time_t listedTime = 1700000000;
    char isoTime[32];
    std::strftime (isoTime, sizeof (isoTime), "%Y-%m-%dT%H:%M:%SZ", std::gmtime (&listedTime));

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const auto relative = folderOf (i) + "/" + std::to_string (i + 1) + ".wav";
        const auto path = root.getFullPathName().toStdString() + "/" + relative;
        juce::File (path).getParentDirectory().createDirectory();

        fillBytes (bytes, sizes[i], i + 1);
        const auto crc = Solvi::Crc32c::of (bytes.data(), sizes[i]);
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (size_t written = 0; fd >= 0 && written < sizes[i];)
        {
            const auto piece = std::min (writeBlock, sizes[i] - written);
            if (::write (fd, bytes.data() + written, piece) != (ssize_t) piece)
                fail ("could not write " + path);
            written += piece;
        }
        if (fd < 0)
            fail ("could not write " + path);
        const timespec times[2] = { { listedTime, 0 }, { listedTime, 0 } };
        ::futimens (fd, times);
        ::close (fd);

        files += (files.empty() ? "{\"NAME\":\"$zorvan$/" : ",{\"NAME\":\"$zorvan$/") + relative + "\",\"SIZE\":" + std::to_string (sizes[i])
               + ",\"CRC32C\":" + std::to_string (crc) + ",\"MTIME\":\"" + isoTime + "\"}";
        urls += (urls.empty() ? "\"" : ",\"") + std::to_string (crc) + "\":\"https://127.0.0.1:8443/content/1001/"
              + juce::URL::addEscapeChars (relative, false).toStdString() + "\"";
        product.paths.push_back (path);
        product.totalBytes += (juce::int64) sizes[i];
    }

    product.fileList = "{\"last_modification\":\"" + std::string (isoTime) + "\",\"files\":[" + files
                     + "],\"total_length\":" + std::to_string (product.totalBytes) + ",\"urls\":{" + urls + "}}";
    // On the disk, so that dropping them from the page cache really drops them.
    ::sync();
    return product;
}

/** Reads the files to nothing in 1 MiB blocks, as any program reading them would. */
void readFiles (const std::vector<std::string>& paths)
{
    std::vector<char> block (1 << 20);
    for (const auto& path : paths)
    {
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read (fd, block.data(), block.size()) > 0) {}
        if (fd >= 0)
            ::close (fd);
    }
}

/** The files out of the page cache. */
void dropFromCache (const std::vector<std::string>& paths)
{
    for (const auto& path : paths)
    {
        const auto fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close (fd);
        }
    }
}

/** The engine's check of one product, as the product manager holds it. */
struct Checker
{
    Checker (const juce::File& library)
    {
        folders.setPathVariable ("Zorvan", library.getFullPathName());
        product.id = 1001;
        product.family = "Zorvan";
    }

    /** Reads the file list the server sent straight into the product. */
    void readFileList (const std::string& text)
    {
        auto list = product::readFileList (text.data(), text.size());
        if (! list)
            fail ("the file list did not read");
        product::applyFileList (product, std::move (*list));
    }

    /** Parses the file list into a document, then applies that. */
    void applyFileListDocument (const std::string& text)
    {
        const auto document = Solvi::parseServerJson (text);
        if (! product::applyFileList (product, document))
            fail ("the file list did not apply");
    }

    /** One check; fails the benchmark unless every file was right. */
    void check (bool content)
    {
        const auto result = fileCheck.check (product, content, true, [] { return false; });
        if (result.correctFiles != (int) product.files.size())
            fail (std::string (content ? "deep" : "quick") + " check found " + std::to_string (result.correctFiles) + " of "
                  + std::to_string (product.files.size()) + " files right");
    }

    ProductEvents events;
    WorkQueue queue { events };
    ProgressReports progress { queue, events };
    ContentFolders folders;
    FileCheck fileCheck { folders, progress };
    product::Instance product;
};

/** Rounds of the deep check and the plain read, in turns; their medians. */
std::pair<double, double> deepCheckBesideRead (Checker& checker, const ProductOnDisk& onDisk, bool cold, int rounds)
{
    std::vector<double> checks, reads;
    readFiles (onDisk.paths);
    for (int round = 0; round < rounds; ++round)
    {
        if (cold)
            dropFromCache (onDisk.paths);
        reads.push_back (secondsOf ([&] { readFiles (onDisk.paths); }));
        if (cold)
            dropFromCache (onDisk.paths);
        checks.push_back (secondsOf ([&] { checker.check (true); }));
    }
    return { median (checks), median (reads) };
}

void largeFiles (const juce::File& home)
{
    // As an install writes them (in its 256 KiB blocks), and as a program writing each file
    // whole or the kernel's read-ahead of a cold file leaves them.
    for (const size_t writeBlock : { (size_t) 256 << 10, (size_t) 64 << 20 })
    {
        const auto onDisk = writeProduct (home.getChildFile ("Deep"), std::vector<size_t> (16, 64 << 20),
                                          [] (size_t) { return std::string ("Samples"); }, writeBlock);
        Checker checker (onDisk.root);
        checker.readFileList (onDisk.fileList);

        const auto mb = (double) onDisk.totalBytes / 1e6;
        for (const bool cold : { false, true })
        {
            const auto [check, read] = deepCheckBesideRead (checker, onDisk, cold, cold ? 3 : 5);
            const auto how = cold ? "cold" : "warm";
            std::printf ("deep file check, %s, 1 GiB in 64 MiB files written in %s: %.1f MB/s\n", how,
                         writeBlock == (256 << 10) ? "256 KiB blocks" : "one piece", mb / check);
            std::printf ("vs %s read in 1 MiB blocks: %.1f MB/s, ratio %.2f\n", how, mb / read, read / check);
        }
        onDisk.root.deleteRecursively();
    }
}

//==============================================================================
struct ScaleFigures
{
    size_t files = 0;
    double listMb = 0, dataMb = 0;
    double listSeconds = 0, documentSeconds = 0, quickSeconds = 0, statSeconds = 0, deepSeconds = 0, readSeconds = 0;
    double coldDeepSeconds = 0, coldReadSeconds = 0;
    double listPeakMb = 0, documentPeakMb = 0, quickPeakMb = 0, deepPeakMb = 0;
};

/** Sizes of 1 KB to 1 MB, most of them small, about 20 KB on average as in a sample
    library: 2 GB for 100,000 files. */
std::vector<size_t> librarySizes (size_t count)
{
    std::vector<size_t> sizes;
    juce::Random random ((juce::int64) count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto u = random.nextDouble();
        sizes.push_back ((size_t) (1000.0 * std::pow (1000.0, std::pow (u, 9.0))));
    }
    return sizes;
}

ScaleFigures libraryProduct (const juce::File& home, size_t count)
{
    // Nested as libraries are: instruments, their articulations, 40 files in each.
    const auto onDisk = writeProduct (home.getChildFile ("Library"), librarySizes (count), [] (size_t i)
                                      {
                                          return "Instrument " + std::to_string (i / 2000) + "/Take " + std::to_string (i / 40 % 50);
                                      },
                                      256 << 10);
    ScaleFigures figures;
    figures.files = count;
    figures.listMb = (double) onDisk.fileList.size() / 1e6;
    figures.dataMb = (double) onDisk.totalBytes / 1e6;

    // The list is applied to a product that has none yet, as on its first install; each
    // round after the first replaces the one before, as a refreshed list does.
    Checker checker (onDisk.root);
    std::vector<double> lists, documents, quicks, stats;
    figures.listPeakMb = peakMbAddedBy ([&] { lists.push_back (secondsOf ([&] { checker.readFileList (onDisk.fileList); })); });
    figures.documentPeakMb = peakMbAddedBy ([&] { documents.push_back (secondsOf ([&] { checker.applyFileListDocument (onDisk.fileList); })); });
    for (int round = 0; round < 4; ++round)
    {
        documents.push_back (secondsOf ([&] { checker.applyFileListDocument (onDisk.fileList); }));
        lists.push_back (secondsOf ([&] { checker.readFileList (onDisk.fileList); }));
    }
    figures.documentSeconds = median (documents);

    // Warm: the disk's answers about the files are in the kernel's caches after the first.
    checker.check (false);
    figures.quickPeakMb = peakMbAddedBy ([&] { checker.check (false); });
    for (int round = 0; round < 5; ++round)
    {
        quicks.push_back (secondsOf ([&] { checker.check (false); }));
        stats.push_back (secondsOf ([&]
                                    {
                                        struct stat info {};
                                        for (const auto& path : onDisk.paths)
                                            if (::lstat (path.c_str(), &info) != 0)
                                                fail ("a file is missing: " + path);
                                    }));
    }
    figures.listSeconds = median (lists);
    figures.quickSeconds = median (quicks);
    figures.statSeconds = median (stats);

    figures.deepPeakMb = peakMbAddedBy ([&] { checker.check (true); });
    std::tie (figures.deepSeconds, figures.readSeconds) = deepCheckBesideRead (checker, onDisk, false, 3);
    std::tie (figures.coldDeepSeconds, figures.coldReadSeconds) = deepCheckBesideRead (checker, onDisk, true, 1);

    onDisk.root.deleteRecursively();
    return figures;
}

void libraryScale (const juce::File& home, size_t onlyCount)
{
    std::vector<ScaleFigures> rows;
    for (const size_t count : { 2000, 20000, 100000 })
    {
        if (onlyCount != 0 && count != onlyCount)
            continue;
        const auto f = libraryProduct (home, count);
        rows.push_back (f);
        std::printf ("product of %zu files in nested folders (%.0f MB, file list %.1f MB of JSON):\n", f.files, f.dataMb, f.listMb);
        std::printf ("file list parsed and applied: %.3f s (goal under 0.5 s at 100,000 files), peak memory added %.1f MB\n",
                     f.listSeconds, f.listPeakMb);
        std::printf ("vs parsed into a document, then applied: %.3f s, ratio %.2f, peak memory added %.1f MB\n", f.documentSeconds,
                     f.documentSeconds / f.listSeconds, f.documentPeakMb);
        std::printf ("quick check, warm: %.3f s (goal under 1 s at 100,000 files), peak memory added %.1f MB\n", f.quickSeconds,
                     f.quickPeakMb);
        std::printf ("vs lstat of every file: %.3f s, ratio %.2f\n", f.statSeconds, f.statSeconds / f.quickSeconds);
        std::printf ("deep file check, warm: %.1f MB/s, peak memory added %.1f MB\n", f.dataMb / f.deepSeconds, f.deepPeakMb);
        std::printf ("vs warm read in 1 MiB blocks: %.1f MB/s, ratio %.2f\n", f.dataMb / f.readSeconds, f.readSeconds / f.deepSeconds);
        std::printf ("deep file check, cold (file data dropped from the page cache): %.1f MB/s\n", f.dataMb / f.coldDeepSeconds);
        std::printf ("vs cold read in 1 MiB blocks: %.1f MB/s, ratio %.2f\n", f.dataMb / f.coldReadSeconds, f.coldReadSeconds / f.coldDeepSeconds);
        std::fflush (stdout);
    }

    // Time per 1,000 files: flat (or falling) when a figure grows no faster than the count.
    std::printf ("growth with the file count, ms per 1,000 files (and x the 2,000-file figure):\n");
    std::printf ("%8s %18s %18s %18s %18s\n", "files", "file list", "quick check", "lstat", "deep check");
    const auto perThousand = [] (double seconds, size_t files) { return seconds * 1e3 * 1000.0 / (double) files; };
    for (const auto& f : rows)
    {
        const auto& first = rows.front();
        const auto cell = [&] (double seconds, double firstSeconds)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%.2f (x%.2f)", perThousand (seconds, f.files),
                           perThousand (seconds, f.files) / perThousand (firstSeconds, first.files));
            return std::string (text);
        };
        std::printf ("%8zu %18s %18s %18s %18s\n", f.files, cell (f.listSeconds, first.listSeconds).c_str(),
                     cell (f.quickSeconds, first.quickSeconds).c_str(), cell (f.statSeconds, first.statSeconds).c_str(),
                     cell (f.deepSeconds, first.deepSeconds).c_str());
    }
}
} // namespace

int main (int argc, char** argv)
{
    // A phase named on the command line (deep, library) runs alone; "library" may name
    // one of its file counts.
    const std::string only = argc > 1 ? argv[1] : "";
    Solvi::test::Sandbox sandbox;
    const auto home = sandbox.home();

    if (only.empty() || only == "deep")
        largeFiles (home);
    std::fflush (stdout);
    if (only.empty() || only == "library")
        libraryScale (home, argc > 2 ? (size_t) std::atol (argv[2]) : 0);
    return 0;
}
