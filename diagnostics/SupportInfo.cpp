// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/SupportInfo.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace Solvi
{
// Gathers facts about the machine, user and displays into plain text with "\r\n" line ends.
// supportInfoHeader() queries the system on each call, asks isAdministrator() for the rights and
// adds display lines that the caller has made beforehand, normally with describeDisplay(). This
// separator closes the block. It is visible to other files only because the header declares it
// extern; a const at namespace scope is otherwise local to its file.
const char* const supportInfoSeparator =
    "------------------------------------------------------------------------------\r\n\r\n";

bool isAdministrator()
{
    if (geteuid() == 0)
        return true;

    const auto count = getgroups (0, nullptr);
    if (count < 0)
        return false;

    // One entry more than needed: with no supplementary groups the size would be 0, and
    // getgroups() would count again instead of filling the array.
    std::vector<gid_t> groups ((size_t) count + 1);
    const auto found = getgroups ((int) groups.size(), groups.data());
    if (found < 0)
        return false;
    groups.resize ((size_t) found);
    // getgroups() need not include the effective group, so it is added; a duplicate does no harm
    // to the search.
    groups.push_back (getegid());

    for (const auto* name : { "sudo", "wheel" })
        if (const auto* group = getgrnam (name))
            for (auto gid : groups)
                if (gid == group->gr_gid)
                    return true;

    return false;
}

juce::String describeDisplay (juce::Rectangle<int> logicalArea, double scale)
{
    // Scales the edges, not the size, so that neighbouring displays round their shared edge alike.
    // An area of 1536 x 864 at 0, 0 with scale 1.25 gives "1920 x 1080 @ 125%".
    const auto edge = [scale] (int v) { return juce::roundToInt (v * scale); };
    const auto width = edge (logicalArea.getRight()) - edge (logicalArea.getX());
    const auto height = edge (logicalArea.getBottom()) - edge (logicalArea.getY());

    return juce::String::formatted ("Display:   %d x %d @ %d%%\r\n", width, height, juce::roundToInt (scale * 100.0));
}

juce::String supportInfoHeader (const juce::String& creator, const juce::StringArray& displayLines)
{
    using juce::SystemStats;

    juce::String text;

    if (creator.isNotEmpty())
        text << "Creator:   " << creator << "\r\n";

    text << "Location:  " << juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() << "\r\n"
         << "Timestamp: " << juce::Time::getCurrentTime().toString (true, true, true, true) << "\r\n"
         << "\r\n"
         << "Computer:  " << SystemStats::getComputerName() << "\r\n"
         << "OS:        " << SystemStats::getOperatingSystemName() << "\r\n"
         << "Device:    " << (SystemStats::getDeviceManufacturer() + " " + SystemStats::getDeviceDescription()).trim() << "\r\n"
         << "Admin:     " << (isAdministrator() ? "Yes" : "No") << "\r\n"
         << "\r\n"
         << "CPU:       " << SystemStats::getCpuVendor() << " " << SystemStats::getCpuModel() << " "
                          << SystemStats::getCpuSpeedInMegahertz() << " MHz\r\n"
         << "Cores:     " << SystemStats::getNumPhysicalCpus() << " / " << SystemStats::getNumCpus() << "\r\n"
         << "Memory:    " << juce::roundToInt (SystemStats::getMemorySizeInMegabytes() / 1024.0) << " GB\r\n";

    // Added as they are, so each line must bring its own "\r\n".
    for (const auto& line : displayLines)
        text << line;

    text << supportInfoSeparator;
    return text;
}
} // namespace Solvi
