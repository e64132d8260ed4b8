// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemInfo.h"

#include "platform/Paths.h"
#include "platform/VolumeProbe.h"

#include <sys/utsname.h>

namespace Solvi
{
// Answers questions about the machine and about access to folders. Version and machine type come
// from uname(). The folder checks run through probeWithin(), and a mount that gives no answer in
// time counts as no access. Their lambdas copy the path because a late probe can outlive the call.
juce::String versionFromKernelRelease (const juce::String& release)
{
    const auto parts = juce::StringArray::fromTokens (release, ".", "");
    juce::String version;

    for (int i = 0; i < 3; ++i)
    {
        // Only the leading digits of each part count, and a missing part reads as empty: "6.8-rc1"
        // gives "6.8.0".
        const auto digits = parts[i].initialSectionContainingOnly ("0123456789");
        version << (i > 0 ? "." : "") << (digits.isEmpty() ? juce::String ("0") : juce::String (digits.getIntValue()));
    }

    return version;
}

juce::String getWindowsVersion()
{
    utsname names {};
    // An empty release text yields three zeros, so a failed uname() gives "0.0.0".
    return versionFromKernelRelease (uname (&names) == 0 ? juce::String::fromUTF8 (names.release) : juce::String());
}

bool isArm64Machine()
{
    utsname names {};

    if (uname (&names) != 0)
        return false;

    const juce::String machine (names.machine);
    return machine == "aarch64" || machine == "arm64";
}

int getAccessMask (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return 0;

    return probeWithin<int> (juce::File (path), [path] { return readAccessMask (path); }).value_or (0);
}

namespace
{
    bool passesWriteTest (const juce::File& folder)
    {
        // 15 is 8 for existing plus 1, 2 and 4 for execute, write and read, so one missing right
        // ends the test before anything is created.
        if (! folder.isDirectory() || ! folder.hasWriteAccess() || readAccessMask (folder.getFullPathName()) != 15)
            return false;

        const auto number = juce::String (juce::Random::getSystemRandom().nextInt (std::numeric_limits<int>::max()));
        const auto testFile = folder.getChildFile ("fileTest" + number);
        const auto testFolder = folder.getChildFile ("folderTest" + number);

        bool written = false;
        {
            // The inner block closes the stream before the file is deleted. The status is read
            // after flush(), since buffered text may fail only when it reaches the disk.
            juce::FileOutputStream stream (testFile);
            written = stream.openedOk() && stream.writeText ("test" + number, false, false, nullptr);
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }

        // Whatever could be created is removed again, even when a later step failed.
        const auto fileRemoved = testFile.deleteFile();

        if (! written || ! fileRemoved)
            return false;

        const auto folderCreated = testFolder.createDirectory().wasOk() && testFolder.isDirectory();
        const auto folderRemoved = testFolder.deleteFile();
        return folderCreated && folderRemoved;
    }
} // namespace

bool isFolderWritable (const juce::File& folder)
{
    // A test that has not returned in time may still finish, and then removes what it made.
    return probeWithin<bool> (folder, [folder] { return passesWriteTest (folder); }).value_or (false);
}

bool isSharedDocumentsWritable()
{
    const auto folder = Paths::publicDocuments().getChildFile ("Solvi");
    // The result is not needed here: if the folder could not be made, the write test finds no
    // directory and gives false.
    folder.createDirectory();
    return isFolderWritable (folder);
}
} // namespace Solvi
