// SPDX-License-Identifier: GPL-3.0-or-later
#include "MinidumpFixture.h"

#include "modules/CrashReports/CrashReporter.h"
#include "diagnostics/MinidumpScanner.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <random>

namespace Solvi::test
{
namespace
{
    std::vector<MinidumpModule> scan (const std::vector<uint8_t>& bytes)
    {
        return readMinidumpModules (bytes.data(), bytes.size());
    }

    // The module list of the fixture starts here (header, two directory entries, 56 bytes).
    constexpr size_t moduleListAt = 32 + 2 * 12 + 56;
} // namespace

TEST (MinidumpScanner, ReadsNamesAndVersionsFromTheFixedFileInfo)
{
    // The build number is the high word of the least significant half; its low word (7)
    // is not part of the version.
    const auto modules = scan (makeMinidump ({ { "/opt/solvi/solvi-depot", 3 << 16 | 0, 23 << 16 | 7 },
                                               { "/usr/lib/libc.so.6", 0, 0 },
                                               { "/x/\xc3\xa9.so", 0x0001000a, 0x00ff0000 } }));
    ASSERT_EQ (modules.size(), 3u);
    EXPECT_EQ (modules[0].name, "/opt/solvi/solvi-depot");
    EXPECT_EQ (modules[0].version, "3.0.23");
    EXPECT_EQ (modules[1].version, "0.0.0");
    EXPECT_EQ (modules[2].version, "1.10.255");
}

TEST (MinidumpScanner, IgnoresBrokenDumps)
{
    const auto good = makeMinidump (3, 0, 23);

    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        { "wrong signature", 0, 0x504d444e },
        { "directory outside the file", 12, 0xfffffff0 },
        { "more streams than the file holds", 8, 0x40000000 },
        { "module list outside the file", 32 + 12 + 8, (uint32_t) good.size() - 2 },
        { "module list offset near 4 GiB", 32 + 12 + 8, 0xfffffffe },
        { "module count larger than the file", moduleListAt, 0x02000000 },
        { "module count that wraps in 32 bits", moduleListAt, 0x97b425ed },
    };
    for (const auto& c : cases)
    {
        auto bytes = good;
        put32 (bytes, c.offset, c.value);
        EXPECT_TRUE (scan (bytes).empty()) << c.what;
    }

    // A name outside the file loses the name, not the module.
    auto badName = good;
    put32 (badName, moduleListAt + 4 + 20, 0xffffff00);
    ASSERT_EQ (scan (badName).size(), 1u);
    EXPECT_EQ (scan (badName)[0].name, "");
    EXPECT_EQ (scan (badName)[0].version, "3.0.23");

    // Every truncation: the module is found only when its record is complete.
    const auto recordEnd = moduleListAt + 4 + 108;
    for (size_t length = 0; length < good.size(); ++length)
    {
        const std::vector<uint8_t> cut (good.begin(), good.begin() + (long) length);
        EXPECT_EQ (scan (cut).size(), length >= recordEnd ? 1u : 0u) << "cut at " << length;
    }
    EXPECT_TRUE (readMinidumpModules (nullptr, 0).empty());
}

TEST (MinidumpScanner, SurvivesMutatedDumps)
{
    // A generated corpus: a two-module dump with bytes, words and lengths changed at random
    // (seeded, so that a failure repeats). Any read outside the buffer shows under the
    // sanitizer build and as a crash or garbage here.
    const auto good = makeMinidump ({ { "/opt/solvi/solvi-depot", 3 << 16, 23 << 16 }, { "/lib/b.so", 1, 2 } });
    const uint32_t interesting[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff4, 108, 32,
                                     (uint32_t) good.size(), (uint32_t) good.size() - 4 };
    std::mt19937 random (20240501);

    for (int round = 0; round < 50000; ++round)
    {
        auto bytes = good;
        const int changes = 1 + (int) (random() % 4);
        for (int i = 0; i < changes && bytes.size() > 8; ++i)
        {
            const auto at = random() % (bytes.size() - 4);
            switch (random() % 4)
            {
                case 0: bytes[at] ^= (uint8_t) (1u << (random() % 8)); break;
                case 1: put32 (bytes, at & ~size_t (3), interesting[random() % std::size (interesting)]); break;
                case 2: put32 (bytes, at, (uint32_t) random()); break;
                default: bytes.resize (at + 4); break;
            }
        }
        for (const auto& module : scan (bytes))
            ASSERT_LE (module.name.size(), bytes.size() * 2);
    }
}

TEST (CrashReporterDumps, FindsOnlyReadableDumpsOfTheVersion)
{
    Sandbox sandbox;
    const auto folder = sandbox.root().getChildFile ("crashes");
    writeDump (folder.getChildFile ("a.dmp"), makeMinidump (3, 0, 23), 1000);
    writeDump (folder.getChildFile ("b.dmp"), makeMinidump (3, 0, 22), 1000);
    writeDump (folder.getChildFile ("c.txt"), makeMinidump (3, 0, 23), 1000);
    writeDump (folder.getChildFile ("d.dmp"), { 'M', 'D', 'M', 'P' }, 1000);
    writeDump (folder.getChildFile ("sub/e.dmp"), makeMinidump (3, 0, 23), 1000);
    writeDump (folder.getChildFile ("f.dmp"),
               makeMinidump ({ { "/a", 3 << 16, 23 << 16 }, { "/b", 3 << 16, 23 << 16 } }), 1000);

    const auto dumps = CrashReporter::findDumps ({ folder, sandbox.root().getChildFile ("missing") }, "3.0.23");
    ASSERT_EQ (dumps.size(), 3);
    EXPECT_EQ (dumps[0].getFileName(), "a.dmp");
    EXPECT_EQ (dumps[1].getFileName(), "f.dmp"); // once per module of the version
    EXPECT_EQ (dumps[2].getFileName(), "f.dmp");
}

TEST (CrashReporterDumps, NamesTheDumpAfterAppVersionAndDateWithTheFirstFreeNumber)
{
    Sandbox sandbox;
    const auto folder = sandbox.root();
    const juce::Time start (2024, 4, 1, 12, 0); // months count from 0

    const juce::StringArray expected { "Solvi Depot 3.0.23 2024-05-01.dmp", "Solvi Depot 3.0.23 2024-05-01 (2).dmp",
                                       "Solvi Depot 3.0.23 2024-05-01 (3).dmp" };
    for (const auto& name : expected)
    {
        const auto file = CrashReporter::dumpFileFor (folder, "Solvi Depot", "3.0.23", start);
        EXPECT_EQ (file.getFileName(), name);
        ASSERT_TRUE (file.create());
    }
}
} // namespace Solvi::test
