// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Crc32c.h"
#include "products/ContentChecksums.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
/** Files of many sizes in two folders, some of them not as expected. */
struct Files
{
    Files()
    {
        std::mt19937 random (33);
        for (size_t i = 0; i < 300; ++i)
        {
            // Mostly small; every 50th larger than a read block, one larger than a mapping window.
            const auto size = i == 7 ? (size_t) (9 << 20) + 5 : i % 50 == 0 ? (size_t) 300000 + i : (size_t) (random() % 5000);
            juce::MemoryBlock bytes (size);
            for (size_t b = 0; b < size; ++b)
                static_cast<std::uint8_t*> (bytes.getData())[b] = (std::uint8_t) random();

            const auto file = folder.getChildFile (i % 2 == 0 ? "a" : "b").getChildFile (juce::String (i) + ".bin");
            file.getParentDirectory().createDirectory();
            auto expectedSize = (juce::int64) size;
            std::optional<juce::uint32> expected = Solvi::Crc32c::of (bytes.getData(), size);

            const auto missing = i % 37 == 3, shorterThanListed = i % 41 == 5;
            if (missing || shorterThanListed)
                expected.reset();
            if (shorterThanListed)
                ++expectedSize;
            if (! missing)
            {
                EXPECT_TRUE (file.replaceWithData (bytes.getData(), size));
            }

            list.push_back ({ file.getFullPathName().toStdString(), expectedSize });
            checksums.push_back (expected);
        }
    }

    ~Files() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("content-checksums", "");
    std::vector<ContentChecksums::File> list;
    std::vector<std::optional<juce::uint32>> checksums;
};

TEST (ContentChecksums, EveryFileGetsItsOwnChecksumOrNoneWhenItIsShortOrMissing)
{
    const Files files;
    ContentChecksums sums (files.list);
    // Out of list order too: the last first, then the rest.
    EXPECT_EQ (sums.get (files.list.size() - 1), files.checksums.back());
    for (size_t i = 0; i < files.list.size(); ++i)
        EXPECT_EQ (sums.get (i), files.checksums[i]) << files.list[i].path;
}
} // namespace
