// SPDX-License-Identifier: GPL-3.0-or-later
#include "MinidumpFixture.h"

#include "modules/CrashReports/CrashReporter.h"
#include "diagnostics/MinidumpScanner.h"
#include "support/ChildProcess.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace Solvi::test
{
namespace
{
    /** The stream of `type` as {offset, size}; {0, 0} when the dump has none. */
    std::pair<uint32_t, uint32_t> findStream (const std::vector<uint8_t>& dump, uint32_t type)
    {
        // The header holds the number of streams at byte 8 and the offset of their directory at
        // byte 12. Each directory entry has 12 bytes: type, size, offset. The result puts the
        // offset before the size, the reverse of the file.
        const auto count = get32 (dump, 8), directory = get32 (dump, 12);
        for (uint32_t i = 0; i < count; ++i)
            if (get32 (dump, directory + 12 * i) == type)
                return { get32 (dump, directory + 12 * i + 8), get32 (dump, directory + 12 * i + 4) };
        return { 0, 0 };
    }

    // One way to crash: the mode is passed to the child program and also names the test, and the
    // signal is the one expected to end it.
    struct Crash
    {
        const char* mode;
        int signal;
    };
} // namespace

class CrashHandlerTest : public ::testing::TestWithParam<Crash>
{
};

// The crash happens in a child process, so the test itself survives and can look at what is left:
// the exit state, the single dump file, its permissions and its contents.
TEST_P (CrashHandlerTest, LeavesOneReadableDumpAndEndsByTheSignal)
{
    Sandbox sandbox;
    const auto folder = sandbox.root().getChildFile ("crashes");
    const auto expected = CrashReporter::dumpFileFor (folder, "Solvi Depot", "3.0.23", juce::Time::getCurrentTime());

    ChildProcess child ({ binary ("crashing_program"), GetParam().mode, folder.getFullPathName().toStdString() },
                        sandbox.environment(), sandbox.root());
    ASSERT_TRUE (child.started());
    const auto exit = child.waitForExit (20000);
    ASSERT_TRUE (exit.has_value()) << "the program kept running: the faulting code ran again";
    // An end by signal is reported as the negative signal number, so a handler that swallowed the
    // signal and exited normally would not match.
    EXPECT_EQ (*exit, -GetParam().signal);
    EXPECT_TRUE (child.output().contains ("armed"));
    EXPECT_FALSE (child.output().contains ("after the crash"));

    const auto dumps = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (dumps.size(), 1);
    EXPECT_EQ (dumps[0], expected);

    struct stat status;
    ASSERT_EQ (::stat (expected.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0600u) << "a dump holds memory of the process";

    juce::MemoryBlock data;
    ASSERT_TRUE (expected.loadFileAsData (data));
    const std::vector<uint8_t> dump (static_cast<const uint8_t*> (data.getData()),
                                     static_cast<const uint8_t*> (data.getData()) + data.getSize());

    // The application module carries the version; the libraries it loaded carry none.
    const auto program = std::filesystem::canonical (binary ("crashing_program")).string();
    int application = 0, libraries = 0;
    for (const auto& module : readMinidumpModules (dump.data(), dump.size()))
    {
        if (module.name == program)
        {
            ++application;
            EXPECT_EQ (module.version, "3.0.23");
        }
        else if (module.name.find ("libc.so") != std::string::npos)
        {
            ++libraries;
            EXPECT_EQ (module.version, "0.0.0");
        }
    }
    EXPECT_EQ (application, 1);
    EXPECT_EQ (libraries, 1);
    // The search looks for the version, so it has to find the dump just written among the files of
    // the folder.
    EXPECT_EQ (CrashReporter::findDumps ({ folder }, "3.0.23").size(), 1);

    // The exception names the signal; its thread context is the crashing thread's.
    const auto [exceptionAt, exceptionSize] = findStream (dump, 6);
    ASSERT_EQ (exceptionSize, 168u);
    // The exception record starts 8 bytes into the stream, and its code is the signal number.
    EXPECT_EQ (get32 (dump, exceptionAt + 8), (uint32_t) GetParam().signal);
    // An abort has no fault address to check, and a stack overflow faults somewhere in the stack,
    // not at 0.
    if (GetParam().signal == SIGSEGV && std::string (GetParam().mode) != "overflow")
    {
        EXPECT_EQ (get32 (dump, exceptionAt + 24), 0u) << "the fault address of a null write";
    }

    const auto [threadsAt, threadsSize] = findStream (dump, 3);
    // A count of 4 bytes plus one entry of 48 means exactly one thread is described, also when the
    // crash happened in a second thread.
    ASSERT_EQ (threadsSize, 4u + 48u);
    EXPECT_EQ (get32 (dump, threadsAt + 4), get32 (dump, exceptionAt)) << "thread id";
    // Both offsets point to the same register context in the file, so the thread entry and the
    // exception can't describe different states.
    EXPECT_EQ (get32 (dump, threadsAt + 4 + 44), get32 (dump, exceptionAt + 164)) << "context";

    const auto stackSize = get32 (dump, threadsAt + 4 + 32), stackAt = get32 (dump, threadsAt + 4 + 36);
    // The sum is made in 64 bits, as two large 32-bit values could wrap around and pass.
    EXPECT_LE ((uint64_t) stackAt + stackSize, dump.size());
    // After a stack overflow the dump may hold no stack memory, so only the other modes require
    // some.
    if (std::string (GetParam().mode) != "overflow")
    {
        EXPECT_GT (stackSize, 0u);
    }
}

// The mode becomes the end of the test name, so it may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P (Crashes, CrashHandlerTest,
                          ::testing::Values (Crash { "null", SIGSEGV }, Crash { "abort", SIGABRT },
                                             Crash { "thread", SIGSEGV }, Crash { "overflow", SIGSEGV }),
                          [] (const auto& test) { return std::string (test.param.mode); });
} // namespace Solvi::test
