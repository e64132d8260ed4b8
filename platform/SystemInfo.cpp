// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemInfo.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Solvi
{
juce::String versionFromKernelRelease (const juce::String& release)
{
    const auto parts = juce::StringArray::fromTokens (release, ".", "");
    juce::String version;

    for (int i = 0; i < 3; ++i)
    {
        const auto digits = parts[i].initialSectionContainingOnly ("0123456789");
        version << (i > 0 ? "." : "") << (digits.isEmpty() ? juce::String ("0") : juce::String (digits.getIntValue()));
    }

    return version;
}

juce::String getWindowsVersion()
{
    utsname names {};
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
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return 0;

    const auto* name = path.toRawUTF8();
    const auto granted = [name] (int mode) { return faccessat (AT_FDCWD, name, mode, AT_EACCESS) == 0; };

    return 8 + (granted (X_OK) ? 1 : 0) + (granted (W_OK) ? 2 : 0) + (granted (R_OK) ? 4 : 0);
}

bool isFolderWritable (const juce::File& folder)
{
    if (! folder.isDirectory() || ! folder.hasWriteAccess() || getAccessMask (folder.getFullPathName()) != 15)
        return false;

    const auto number = juce::String (juce::Random::getSystemRandom().nextInt (std::numeric_limits<int>::max()));
    const auto testFile = folder.getChildFile ("fileTest" + number);
    const auto testFolder = folder.getChildFile ("folderTest" + number);

    bool written = false;
    {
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

bool isSharedDocumentsWritable()
{
    const auto folder = Paths::publicDocuments().getChildFile ("Solvi");
    folder.createDirectory();
    return isFolderWritable (folder);
}
} // namespace Solvi
