// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut right after depot has recorded a product as installed: the files it
// recorded are whole on the disk. Shown by the order of depot's own flushes and renames
// (strace, as any user), and on a real file system (root only: an ext4 image on a loop
// device, copied as the disk held it the moment depot ended, or failing every new write).
#include "cli/DepotCliFixture.h"
#include "common/Crc32c.h"
#include "products/ProductManager.h"
#include "support/Skips.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <regex>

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
// strace -f writes a call another thread interrupted in two lines,
// "name(... <unfinished ...>" and "<... name resumed>...) = result".
bool startsCall (const juce::String& line, const juce::String& name)
{
    return line.contains (" " + name + "(");
}

/** Whether the line ends the call with success. */
bool endsCallWell (const juce::String& line, const juce::String& name)
{
    return (startsCall (line, name) || line.contains ("<... " + name + " resumed>")) && ! line.contains ("<unfinished")
           && line.trimEnd().endsWith ("= 0");
}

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
    const juce::String renames[] = { "rename", "renameat", "renameat2" };
    const auto isRename = [&] (const juce::String& line)
    { return std::any_of (std::begin (renames), std::end (renames), [&] (const auto& name) { return startsCall (line, name); }); };

    int lastContentRename = -1, stateOpened = -1, stateRenamed = -1;
    std::vector<int> syncs, fsyncs;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (isRename (line) && line.contains (".part\""))
            lastContentRename = i;
        if (startsCall (line, "openat") && line.contains ("/.lastKnownState.json.") && stateOpened < 0)
            stateOpened = i;
        if (isRename (line) && line.contains ("/lastKnownState.json\""))
            stateRenamed = i;
        if (endsCallWell (line, "syncfs"))
            syncs.push_back (i);
        if (endsCallWell (line, "fsync"))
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

/** A memory file system mounted for the guard's life. */
class MemoryFolder
{
public:
    MemoryFolder (LoopDisk::Run runner, const juce::File& mountPoint) : run (std::move (runner)), folder (mountPoint)
    {
        folder.createDirectory();
        mounted = run ({ programPath ("mount"), "-t", "tmpfs", "-o", "size=256m", "tmpfs", path() }).exitCode == 0;
    }

    ~MemoryFolder()
    {
        if (mounted && run ({ programPath ("umount"), path() }).exitCode != 0)
            run ({ programPath ("umount"), "--lazy", path() });
    }

    /** Leaves no room beyond what its files hold now. */
    bool fill()
    {
        juce::int64 used = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            if (struct stat info {}; ::stat (entry.getFile().getFullPathName().toRawUTF8(), &info) == 0)
                used += (juce::int64) info.st_blocks * 512;
        const auto size = "remount,size=" + std::to_string ((used + 4095) / 4096 * 4) + "k";
        return mounted && run ({ programPath ("mount"), "-o", size, path() }).exitCode == 0;
    }

    bool mounted = false;

private:
    std::string path() const { return folder.getFullPathName().toStdString(); }

    LoopDisk::Run run;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (MemoryFolder)
};

/** Writes the blocks of the image's journal (ext4, 4 KiB blocks) back as they are: mkfs
    leaves most of them holes, and once written, the journal can still be written on a
    full memory file system, where only new data then fails. */
bool allocateJournal (const juce::File& image, const DepotRun& journalStat)
{
    const auto text = journalStat.output.fromFirstOccurrenceOf ("EXTENTS:", false, false).toStdString();
    const std::regex extent (R"(\(\d+(?:-\d+)?\):(\d+)(?:-(\d+))?)");
    const auto fd = ::open (image.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    std::vector<char> block (4096);
    bool any = false, ok = fd >= 0;
    for (auto it = std::sregex_iterator (text.begin(), text.end(), extent); ok && it != std::sregex_iterator(); ++it)
    {
        const auto first = std::stoll ((*it)[1]), last = (*it)[2].matched ? std::stoll ((*it)[2]) : first;
        for (auto number = first; ok && number <= last; ++number)
            ok = ::pread (fd, block.data(), block.size(), (off_t) number * 4096) == (ssize_t) block.size()
                 && ::pwrite (fd, block.data(), block.size(), (off_t) number * 4096) == (ssize_t) block.size();
        any = true;
    }
    if (fd >= 0)
        ::close (fd);
    return ok && any;
}

/** depot's whole home (settings, states, library) on a disk of its own. */
class PowerCut : public DepotCli
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        if (! test::runningAsRoot())
            SOLVI_SKIP_WITHOUT ("root", "a loop device needs root; ./run test runs this as root in a pass of its own");

        sandbox = std::make_unique<test::Sandbox>();
        environment = sandbox->environment();

        // A failing disk: its image lies in a memory file system that the test fills, so
        // that every later write of new data fails.
        auto folder = sandbox->root();
        if (failingDisk)
        {
            folder = folder.getChildFile ("room");
            room = std::make_unique<MemoryFolder> (runner(), folder);
        }

        image = folder.getChildFile ("disk.img");
        const auto made = (room == nullptr || room->mounted) && image.create().wasOk()
                          && ::truncate (image.getFullPathName().toRawUTF8(), 128 << 20) == 0
                          && program ({ programPath ("mkfs.ext4"), "-q", "-F", "-b", "4096", image.getFullPathName().toStdString() }).exitCode == 0
                          && (room == nullptr
                              || allocateJournal (image, program ({ programPath ("debugfs"), "-R", "stat <8>", image.getFullPathName().toStdString() })));
        disk = std::make_unique<LoopDisk> (runner(), image, sandbox->home());
        if (! made || disk->problem.isNotEmpty())
        {
            std::cerr << "\n*** LOOP DEVICES DO NOT WORK HERE (" << (made ? disk->problem : "the disk image could not be made")
                      << ").\n*** No power cut is simulated: the order of depot's flushes and renames "
                         "(DepotCli.AProductIsRecordedInstalledOnlyAfterItsFilesAreFlushed) stands in for it.\n\n";
            SOLVI_SKIP_WITHOUT ("a loop device", "no loop device");
        }
        prepareHome();
    }

    void TearDown() override
    {
        disk.reset();
        room.reset();
        DepotCli::TearDown();
    }

    LoopDisk::Run runner()
    {
        return [this] (const std::vector<std::string>& arguments) { return program (arguments); };
    }

    bool failingDisk = false;
    juce::File image;
    std::unique_ptr<MemoryFolder> room;
    std::unique_ptr<LoopDisk> disk;
};

class FailingDisk : public PowerCut
{
protected:
    FailingDisk() { failingDisk = true; }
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

TEST_F (FailingDisk, AFlushThatFailsFailsTheInstall)
{
    // What signing in left is put on the disk before it fills.
    signIn();
    ASSERT_EQ (program ({ programPath ("sync"), "--file-system", sandbox->home().getFullPathName().toStdString() }).exitCode, 0);
    ASSERT_TRUE (room->fill());

    // Every write reaches the page cache; only the flush learns that the disk took none.
    const auto install = depot ({ "install", std::to_string (productId) });
    EXPECT_NE (install.exitCode, 0) << install.output;
    EXPECT_TRUE (install.output.contains ("could not write to disk")) << install.output;
}
} // namespace
