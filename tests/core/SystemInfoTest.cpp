// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"
#include "platform/FileVersion.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/linux/MountTable.h"
#include "support/Sandbox.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace Solvi;

// Checks what the platform layer reports about versions, folder access and drives. Most tests
// supply their own input: release strings, files with a version block written into a sandbox, and
// mount tables as text. The tables go through MountTable::parse, and the entries then go to
// contentRoots or isDrivePresent together with labels, sizes or a folder test that the test
// provides, so the answers do not depend on the machine's disks. Some tests also ask the real
// system, where they check only loose facts, such as home being the first drive.
TEST (SystemInfo, KernelReleaseGivesThreeNumbers)
{
    const std::pair<const char*, const char*> cases[] {
        { "6.1.0-18-amd64", "6.1.0" },
        { "5.15.133.1-microsoft-standard-WSL2", "5.15.133" },
        { "6.8.0", "6.8.0" },
        { "4.19-rc1", "4.19.0" },
        { "", "0.0.0" },
    };

    for (const auto& [release, version] : cases)
        EXPECT_EQ (versionFromKernelRelease (release), version) << release;

    EXPECT_TRUE (getWindowsVersion().matchesWildcard ("*.*.*", false));
}

TEST (SystemInfo, AccessMaskAndFolderWriteTest)
{
    test::Sandbox sandbox;
    const auto folder = sandbox.root().getChildFile ("open");
    const auto file = folder.getChildFile ("data");
    folder.createDirectory();
    file.replaceWithText ("x");
    // Set explicitly, so that the umask of whoever runs the tests cannot change the expected mask.
    chmod (file.getFullPathName().toRawUTF8(), 0600);

    EXPECT_EQ (getAccessMask (folder.getChildFile ("missing").getFullPathName()), 0);
    // The mask is a sum of bits. Without execute permission the file gives 14, so execute is worth
    // 1; the read-only folder in the next test gives 13, so write is worth 2.
    EXPECT_EQ (getAccessMask (folder.getFullPathName()), 15);
    EXPECT_EQ (getAccessMask (file.getFullPathName()), 14) << "a file without execute bits";

    EXPECT_TRUE (isFolderWritable (folder));
    // The one item left is "data". The check for writing makes items of its own and must remove
    // them again.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "the test items are gone";
    EXPECT_FALSE (isFolderWritable (file));
    EXPECT_FALSE (isFolderWritable (folder.getChildFile ("missing")));

    EXPECT_TRUE (isSharedDocumentsWritable());
    EXPECT_TRUE (Paths::publicDocuments().getChildFile ("Solvi").isDirectory());
}

TEST (SystemInfo, AReadOnlyFolderIsNotWritableAndNothingIsWritten)
{
    if (test::runningAsRoot())
        SOLVI_SKIP_WITHOUT ("an unprivileged user", "root ignores file permissions");

    test::Sandbox sandbox;
    const auto folder = sandbox.root().getChildFile ("read only");
    folder.createDirectory();
    chmod (folder.getFullPathName().toRawUTF8(), 0555);

    EXPECT_EQ (getAccessMask (folder.getFullPathName()), 13);
    EXPECT_FALSE (isFolderWritable (folder));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

/** A fixed file-information block for version major.minor.build.revision. */
juce::MemoryBlock fixedFileInfo (int major, int minor, int build, int revision)
{
    // The stream writes each int in little-endian order. Four filled ones and nine zeros make 13
    // ints, or 52 bytes, the length that the misaligned case below copies.
    juce::MemoryOutputStream block;
    block.writeInt ((int) 0xFEEF04BD);
    block.writeInt (0x00010000);
    // Two numbers share one int, 16 bits each: 3 and 10 give 0x0003000A. A minor above 65535 would
    // spill into the major.
    block.writeInt ((major << 16) | minor);
    block.writeInt ((build << 16) | revision);

    for (int i = 0; i < 9; ++i)
        block.writeInt (0);

    return block.getMemoryBlock();
}

TEST (SystemInfo, FileVersionComesFromTheFirstAlignedBlock)
{
    test::Sandbox sandbox;

    // Writes padding followed by the given bytes and returns the path. The stream is a local, so
    // it is flushed and closed before the caller passes the path on to getFileVersion.
    const auto write = [&sandbox] (const char* name, juce::int64 paddingBytes, const juce::MemoryBlock& tail)
    {
        const auto file = sandbox.root().getChildFile (name);
        juce::FileOutputStream out (file);
        out.writeRepeatedByte (0x7f, (size_t) paddingBytes);
        out.write (tail.getData(), tail.getSize());
        return file.getFullPathName();
    };

    // Behind 2 bytes of padding, the first block starts at byte 2 and the second at 2 + 52 = 54.
    // Neither is a multiple of 4, so neither may be found.
    auto misaligned = fixedFileInfo (9, 9, 9, 9);
    misaligned.append (fixedFileInfo (3, 10, 2047, 5).getData(), 52);

    EXPECT_EQ (getFileVersion (write ("plain.so", 4096, fixedFileInfo (3, 10, 2047, 5))), "3.10.2047");
    EXPECT_EQ (getFileVersion (write ("misaligned.so", 2, misaligned)), "") << "only 4-byte aligned blocks count";
    // The padding is 1048556 bytes, a multiple of 4, so the block is aligned but has 20 bytes
    // before the 1 MiB mark and 32 after it.
    EXPECT_EQ (getFileVersion (write ("straddling.so", (1 << 20) - 20, fixedFileInfo (1, 2, 3, 4))), "1.2.3")
        << "a block across a read boundary";
    // 20 bytes already include the version numbers, which end at byte 16, but a block that is not
    // complete must not count.
    EXPECT_EQ (getFileVersion (write ("cut.so", 64, juce::MemoryBlock (fixedFileInfo (1, 2, 3, 4).getData(), 20))), "")
        << "a block cut off by the end of the file";
    EXPECT_EQ (getFileVersion (write ("none.so", 100000, {})), "");
    EXPECT_EQ (getFileVersion (sandbox.root().getChildFile ("missing.so").getFullPathName()), "");
}

TEST (MountTable, ParsesMountInfoLines)
{
    // The fields before the lone dash vary in number: one on the first line, two on the second,
    // none on the third. Type and source therefore have to be counted from the dash. "\040" is the
    // table's way of writing a space.
    const auto entries = MountTable::parse (
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "31 22 8:17 / /media/My\\040Disk rw,nosuid master:3 shared:4 - vfat /dev/sdb1 rw,fmask=0022\n"
        "32 22 8:18 / /mnt/old ro,relatime - ext4 /dev/sdb2 ro\n"
        "garbage line\n"
        "33 22 0:5 / /proc rw - proc proc rw\n");

    // Five lines give four entries: the garbage line is dropped and the one after it is still
    // read, so index 3 is /proc.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[1].mountPoint, "/media/My Disk");
    EXPECT_EQ (entries[1].type, "vfat");
    EXPECT_EQ (entries[1].source, "/dev/sdb1");
    EXPECT_EQ (entries[1].device, "8:17");
    EXPECT_FALSE (entries[1].readOnly);
    EXPECT_TRUE (entries[2].readOnly);
    // An ext4 mount is refused here because it is read-only, and /proc because of its type.
    EXPECT_FALSE (MountTable::isRealFileSystem (entries[2]));
    EXPECT_FALSE (MountTable::isRealFileSystem (entries[3]));
}

TEST (MountTable, ContentRootsAreHomeThenLargeWritableRealFileSystems)
{
    test::Sandbox sandbox;
    const auto dev = sandbox.root().getChildFile ("dev");
    const auto byLabel = dev.getChildFile ("disk/by-label");
    byLabel.createDirectory();
    // Empty plain files stand in for the devices, so that the label links have something to point
    // to.
    for (const auto* device : { "sda1", "sdb1", "sdc1", "sdd1" })
        dev.getChildFile (device).replaceWithText ("");
    dev.getChildFile ("sda1").createSymbolicLink (byLabel.getChildFile ("System"), true);
    dev.getChildFile ("sdd1").createSymbolicLink (byLabel.getChildFile ("Stick"), true);

    // udev's own form: a relative link, unsafe characters escaped.
    ASSERT_EQ (symlink ("../../sdb1", byLabel.getChildFile ("Sound\\x20Library").getFullPathName().toRawUTF8()), 0);

    // Read from dev/disk/by-label, "../../sdb1" leads to dev/sdb1, the path that the mount lines
    // below give as their source. That match is what brings label and mount together.
    const auto labels = MountTable::readLabels (byLabel);
    const auto source = [&dev] (const char* name) { return dev.getChildFile (name).getFullPathName(); };
    // Builds one line in the table's format. Spaces in the mount point have to be escaped, or the
    // fields after it would shift by one.
    const auto line = [] (const juce::String& device, const juce::String& point, const juce::String& type, const juce::String& from)
    { return "1 1 " + device + " / " + point.replace (" ", "\\040") + " rw - " + type + " " + from + " rw\n"; };

    const auto mounts = MountTable::parse (line ("8:1", "/", "ext4", source ("sda1"))
                                           + line ("8:17", "/mnt/library", "ext4", source ("sdb1"))
                                           + line ("8:17", "/srv/library bind", "ext4", source ("sdb1"))
                                           + line ("8:33", "/mnt/unlabelled", "xfs", source ("sdc1"))
                                           + line ("8:49", "/media/stick", "vfat", source ("sdd1"))
                                           + line ("8:50", "/mnt/locked", "ext4", "/dev/sde1")
                                           + line ("8:2", "/boot/efi", "vfat", "/dev/sda2")
                                           + line ("0:40", "/mnt/ram", "tmpfs", "tmpfs"));

    // Gives the stick 2000000000 bytes and everything else 4000000000, either side of the minimum
    // of 3000000000 used below. Only /mnt/locked is reported as not writable.
    const auto describe = [] (const juce::File& folder)
    {
        const auto big = folder.getFullPathName() != "/media/stick";
        return VolumeInfo { big ? 4000000000ull : 2000000000ull, folder.getFullPathName() != "/mnt/locked" };
    };

    const auto roots = MountTable::contentRoots (juce::File ("/home/user"), mounts, labels, describe, 3000000000ull);

    juce::StringArray found;
    for (const auto& root : roots)
        found.add (root.root.getFullPathName() + " = " + root.label);

    // Home stands for the root file system and takes its label. The second mount of 8:17 is left
    // out as the same device, the stick as too small, /mnt/locked as not writable and /mnt/ram as
    // no real file system. /boot/efi is missing too, although describe calls it large and
    // writable. /mnt/unlabelled has no label link and gets the fallback name.
    EXPECT_EQ (found.joinIntoString ("|"),
               "/home/user = System|/mnt/library = Sound Library|/mnt/unlabelled = Local Disk");

    // With no minimum size, only the stick joins the three from before.
    const auto withSmall = MountTable::contentRoots (juce::File ("/home/user"), mounts, labels, describe, 0);
    EXPECT_EQ (withSmall.size(), 4) << "the small stick counts, but is not offered";
}

TEST (MountTable, HomeIsOfferedFirstEvenWhenSmallOrUnlabelled)
{
    const auto mounts = MountTable::parse ("1 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n");
    // 1000 bytes is far below the minimum, so "/" is dropped while home is still offered.
    const auto tiny = [] (const juce::File&) { return VolumeInfo { 1000, true }; };
    const auto roots = MountTable::contentRoots (juce::File ("/home/user"), mounts, {}, tiny, 3000000000ull);

    ASSERT_EQ (roots.size(), 1);
    EXPECT_EQ (roots[0].root.getFullPathName(), "/home/user");
    EXPECT_EQ (roots[0].label, "Local Disk");

    const auto drives = getDrives();
    ASSERT_FALSE (drives.isEmpty());
    EXPECT_EQ (drives[0].first, Paths::home().getFullPathName());
    // Not an equality, because small file systems are counted without being offered.
    EXPECT_GE (getDriveCount(), drives.size());
}

TEST (MountTable, ADriveIsPresentWhenItsFileSystemIsMountedWhateverItsSizeOrOwner)
{
    // A small stick and a mount whose root belongs to root: neither is offered, both are there.
    const auto mounts = MountTable::parse ("1 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "2 1 8:49 / /media/user/STICK rw - vfat /dev/sdd1 rw\n"
                                           "3 1 8:50 / /srv/rootowned rw - ext4 /dev/sde1 rw\n"
                                           "4 1 0:40 / /run/user/1000/small rw - tmpfs tmpfs rw,size=10240k\n");
    // The only folders that exist for this test; isFolder answers false for any other path, so the
    // machine's own folders play no part.
    const juce::StringArray folders { "/", "/home", "/home/user", "/home/user/Solvi", "/media", "/media/user",
                                      "/media/user/STICK", "/media/user/STICK/Solvi", "/srv", "/srv/rootowned",
                                      "/run", "/run/user", "/run/user/1000", "/run/user/1000/small", "/mnt", "/mnt/data", "/opt" };
    const auto isFolder = [&folders] (const juce::File& f) { return folders.contains (f.getFullPathName()); };
    const auto present = [&] (const char* path) { return MountTable::isDrivePresent (juce::File (path), juce::File ("/home/user"), mounts, isFolder); };

    // A path need not exist yet. What decides is where its nearest existing folder lies: for STICK
    // that is on a mount of its own, while for OTHER it is /media/user, which belongs to "/". The
    // root file system counts only inside home, so /mnt/data and /opt fail although both folders
    // exist.
    const std::pair<const char*, bool> cases[] = {
        { "/home/user/Solvi", true },                          // exists
        { "/home/user/Music/Solvi/Zorvan library", true },     // not made yet, in home
        { "/media/user/STICK/Solvi/Zorvan library", true },    // on the small stick
        { "/srv/rootowned/Zorvan library", true },             // on the root-owned mount
        { "/run/user/1000/small/Zorvan library", true },       // on the small memory file system
        { "/media/user/OTHER/Solvi/Zorvan library", false },   // a stick that is unplugged
        { "/mnt/data/Zorvan library", false },                 // an empty mount point left behind
        { "/opt/Zorvan library", false },                      // the root file system outside home
        { "Zorvan library", false },                           // no absolute path
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ (present (path), expected) << path;

    // The real table: the home folder and the folders of this machine are there.
    EXPECT_TRUE (isDrivePresent (Paths::home().getChildFile ("not made yet/Zorvan library")));
    // /proc would never be offered for content, but it is mounted, and presence asks for no more
    // than that.
    EXPECT_TRUE (isDrivePresent (juce::File ("/proc")));
}
} // namespace
