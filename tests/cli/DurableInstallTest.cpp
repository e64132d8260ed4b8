// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut right after depot has recorded a product as installed: the files it
// recorded are whole on the disk. Shown twice: by the order of depot's own flushes and
// renames (strace, as any user), and by cutting a real file system off (root only: an
// ext4 image on a loop device, copied as the disk held it the moment depot ended).
#include "cli/DepotCliFixture.h"
#include "common/Crc32c.h"
#include "products/ProductManager.h"

#include <unistd.h>

#include <functional>
#include <iostream>

namespace
{
using namespace Solvi;
using test::DepotCli;
using test::DepotRun;

constexpr int productId = 1001;

/** The full path of a program on PATH or in the system folders; empty when there is none. */
std::string programPath (const char* name)
{
    auto folders = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    folders.addArray (juce::StringArray { "/usr/sbin", "/sbin", "/usr/bin", "/bin" });
    for (const auto& folder : folders)
        if (const auto file = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
            file.existsAsFile())
            return file.getFullPathName().toStdString();
    return {};
}

juce::uint32 crcOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return Crc32c::of (bytes.getData(), bytes.getSize());
}

//==============================================================================
/** A call as strace -f wrote it: a call another thread interrupted is written in two
    lines, "name(... <unfinished ...>" and "<... name resumed>...) = result". */
struct TracedCall
{
    bool starts (const juce::String& line, const juce::String& name) const { return line.contains (" " + name + "("); }

    /** Whether the line ends the call with success. */
    bool succeeds (const juce::String& line, const juce::String& name) const
    {
        return (starts (line, name) || line.contains ("<... " + name + " resumed>")) && ! line.contains ("<unfinished")
               && line.trimEnd().endsWith ("= 0");
    }
};

TEST_F (DepotCli, AProductIsRecordedInstalledOnlyAfterItsFilesAreFlushed)
{
    const auto strace = programPath ("strace");
    ASSERT_FALSE (strace.empty()) << "strace is in ./run's package list";
    signIn();

    const auto trace = sandbox->root().getChildFile ("trace.txt");
    const auto install = program ({ strace, "-f", "-qq", "-o", trace.getFullPathName().toStdString(), "-e",
                                    "trace=syncfs,fdatasync,fsync,rename,renameat,renameat2,openat", test::binary ("depot"),
                                    "install", std::to_string (productId) });
    ASSERT_EQ (install.exitCode, 0) << install.output;

    juce::StringArray lines;
    trace.readLines (lines);
    const TracedCall call;
    const juce::String renames[] = { "rename", "renameat", "renameat2" };
    const auto isRename = [&] (const juce::String& line)
    { return std::any_of (std::begin (renames), std::end (renames), [&] (const auto& name) { return call.starts (line, name); }); };

    int lastContentRename = -1, stateOpened = -1, stateRenamed = -1;
    std::vector<int> syncs, fsyncs;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (isRename (line) && line.contains (".part\""))
            lastContentRename = i;
        if (call.starts (line, "openat") && line.contains ("/.lastKnownState.json.") && stateOpened < 0)
            stateOpened = i;
        if (isRename (line) && line.contains ("/lastKnownState.json\""))
            stateRenamed = i;
        if (call.succeeds (line, "syncfs"))
            syncs.push_back (i);
        if (call.succeeds (line, "fsync"))
            fsyncs.push_back (i);
    }

    const auto anyBetween = [] (const std::vector<int>& indices, int after, int before)
    { return std::any_of (indices.begin(), indices.end(), [&] (int i) { return i > after && i < before; }); };

    ASSERT_GE (lastContentRename, 0) << "no part file was renamed into place";
    ASSERT_GE (stateRenamed, 0) << "the states were not written by a rename";
    EXPECT_TRUE (anyBetween (syncs, lastContentRename, stateRenamed))
        << "no flush of the library's file system between the last file and the state recording it";
    EXPECT_TRUE (anyBetween (fsyncs, stateOpened, stateRenamed)) << "the state file is renamed before its bytes are flushed";
    EXPECT_TRUE (anyBetween (fsyncs, stateRenamed, lines.size())) << "the state file's folder is not flushed after the rename";
}

//==============================================================================
/** An ext4 image on a loop device, mounted; unmounted and detached again however the test
    ends. */
class LoopDisk
{
public:
    using Run = std::function<DepotRun (const std::vector<std::string>&)>;

    LoopDisk (Run runner, const juce::File& image, const juce::File& mountPoint)
        : run (std::move (runner)), folder (mountPoint)
    {
        const auto attached = run ({ programPath ("losetup"), "--find", "--show", image.getFullPathName().toStdString() });
        if (attached.exitCode != 0)
        {
            problem = "losetup: " + attached.output;
            return;
        }
        device = attached.output.trim().toStdString();

        folder.createDirectory();
        const auto mounted = run ({ programPath ("mount"), "-o", "noatime", device, folder.getFullPathName().toStdString() });
        mounted.exitCode == 0 ? void (isMounted = true) : void (problem = "mount: " + mounted.output);
    }

    ~LoopDisk()
    {
        const auto path = folder.getFullPathName().toStdString();
        if (isMounted && run ({ programPath ("umount"), path }).exitCode != 0)
            run ({ programPath ("umount"), "--lazy", path });
        // A device still busy is freed when its last user lets go.
        if (! device.empty())
            run ({ programPath ("losetup"), "--detach", device });
    }

    juce::String problem;

private:
    Run run;
    juce::File folder;
    std::string device;
    bool isMounted = false;

    JUCE_DECLARE_NON_COPYABLE (LoopDisk)
};

/** depot's whole home (settings, states, library) on a disk of its own. */
class PowerCut : public DepotCli
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        if (! test::runningAsRoot())
            GTEST_SKIP() << "a loop device needs root; ./run test runs this as root in a step of its own";

        sandbox = std::make_unique<test::Sandbox>();
        environment = sandbox->environment();

        image = sandbox->root().getChildFile ("disk.img");
        const auto made = image.create().wasOk() && ::truncate (image.getFullPathName().toRawUTF8(), 128 << 20) == 0
                          && program ({ programPath ("mkfs.ext4"), "-q", "-F", image.getFullPathName().toStdString() }).exitCode == 0;
        disk = std::make_unique<LoopDisk> (runner(), image, sandbox->home());
        if (! made || disk->problem.isNotEmpty())
        {
            std::cerr << "\n*** LOOP DEVICES DO NOT WORK HERE (" << (made ? disk->problem : "mkfs.ext4 failed")
                      << ").\n*** No power cut is simulated: the order of depot's flushes and renames "
                         "(DepotCli.AProductIsRecordedInstalledOnlyAfterItsFilesAreFlushed) stands in for it.\n\n";
            GTEST_SKIP() << "no loop device";
        }
        prepareHome();
    }

    void TearDown() override
    {
        disk.reset();
        DepotCli::TearDown();
    }

    LoopDisk::Run runner()
    {
        return [this] (const std::vector<std::string>& arguments) { return program (arguments); };
    }

    juce::File image;
    std::unique_ptr<LoopDisk> disk;
};

TEST_F (PowerCut, EveryFileOfAProductRecordedInstalledIsWhole)
{
    signIn();
    const auto install = depot ({ "install", std::to_string (productId) });
    ASSERT_EQ (install.exitCode, 0) << install.output;

    // The power goes the moment depot has ended: the disk holds what the loop device has
    // handed to its image so far, and nothing of what waits in the page cache.
    const auto afterCut = sandbox->root().getChildFile ("after-cut.img");
    const auto copied = program ({ programPath ("cp"), "--sparse=always", image.getFullPathName().toStdString(),
                                   afterCut.getFullPathName().toStdString() });
    ASSERT_EQ (copied.exitCode, 0) << copied.output;
    disk.reset();

    const auto home = sandbox->root().getChildFile ("after-cut");
    const LoopDisk rebooted (runner(), afterCut, home);
    ASSERT_TRUE (rebooted.problem.isEmpty()) << rebooted.problem;
    const auto onDisk = [&] (const juce::File& file) { return home.getChildFile (file.getRelativePathFrom (sandbox->home())); };

    int state = ProductStates::unknown;
    const auto states = juce::JSON::parse (onDisk (ProductManager::lastKnownStateFile()));
    for (const auto& record : states.getArray() != nullptr ? *states.getArray() : juce::Array<juce::var>())
        if ((int) record["id"] == productId)
            state = (int) record["status"];
    EXPECT_EQ (state, ProductStates::installed) << "depot ended, so its states were written, and durably";
    if (state != ProductStates::installed)
        return;

    const auto files = contentFiles (productId);
    ASSERT_FALSE (files.empty());
    for (const auto& installed : files)
    {
        const auto source = servedContent (productId).getChildFile (installed.getRelativePathFrom (libraryFolder ("Zorvan")));
        const auto file = onDisk (installed);
        EXPECT_EQ (file.getSize(), source.getSize()) << file.getFullPathName();
        EXPECT_EQ (crcOf (file), crcOf (source)) << file.getFullPathName();
    }
}
} // namespace
