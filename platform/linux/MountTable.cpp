// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/MountTable.h"

#include "platform/Paths.h"

#include <climits>
#include <cstdlib>
#include <set>

namespace Solvi
{
namespace
{
    /** mountinfo writes space, tab, newline and backslash as three octal digits. */
    juce::String unescapeOctal (const juce::String& field)
    {
        // Collected as bytes and decoded at the end, because a character's UTF-8 sequence may be
        // spread over several escapes.
        juce::MemoryOutputStream bytes;
        const auto* text = field.toRawUTF8();

        for (size_t i = 0; text[i] != 0; ++i)
        {
            const auto isOctal = [] (char c) { return c >= '0' && c <= '7'; };

            // The tests stop at the first character that does not fit, the terminator included, so
            // a cut-off escape at the end is copied as it stands and nothing past the end is read.
            if (text[i] == '\\' && isOctal (text[i + 1]) && isOctal (text[i + 2]) && isOctal (text[i + 3]))
            {
                // "\040" gives 0 + 4 * 8 + 0 = 32, a space; "\134" gives 64 + 24 + 4 = 92, a
                // backslash.
                bytes.writeByte ((char) (((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
                // With the loop's own step this passes all four characters. The decoded byte is
                // not looked at again, so "\134040" becomes the text "\040" and not a space.
                i += 3;
            }
            else
            {
                bytes.writeByte (text[i]);
            }
        }

        return bytes.toUTF8();
    }

    /** udev writes unsafe characters of a label as "\xNN". */
    juce::String unescapeHex (const juce::String& name)
    {
        juce::MemoryOutputStream bytes;
        const auto* text = name.toRawUTF8();

        for (size_t i = 0; text[i] != 0; ++i)
        {
            // getHexDigitValue gives -1 for anything but a hex digit, the terminator included, so
            // an incomplete escape is copied unchanged.
            if (text[i] == '\\' && text[i + 1] == 'x' && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 2]) >= 0
                && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 3]) >= 0)
            {
                // "\x20" gives 2 * 16 + 0 = 32, a space.
                bytes.writeByte ((char) (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 2]) * 16
                                         + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 3])));
                i += 3;
            }
            else
            {
                bytes.writeByte (text[i]);
            }
        }

        return bytes.toUTF8();
    }

    // Follows symbolic links to the real path, or returns the text unchanged when that fails, as
    // for a network source like "server:/export". Label links and mount sources both go through
    // here, so two names for one device node compare equal.
    juce::String resolved (const juce::String& path)
    {
        char buffer[PATH_MAX];
        return realpath (path.toRawUTF8(), buffer) != nullptr ? juce::String::fromUTF8 (buffer) : path;
    }

    /** /boot/efi and the like hold the system, never content. */
    bool isSystemFolder (const juce::File& folder)
    {
        for (const auto& system : Paths::systemFolders())
            if (folder == system || folder.isAChildOf (system))
                return true;

        return false;
    }

    // The added "/" keeps "/mnt/data2" from counting as inside "/mnt/data". The root needs its own
    // case, since "/" plus "/" would match no ordinary path.
    bool isInside (const juce::File& path, const juce::String& mountPoint)
    {
        return mountPoint == "/" || path.getFullPathName() == mountPoint
               || path.getFullPathName().startsWith (mountPoint + "/");
    }
} // namespace

std::vector<MountEntry> MountTable::parse (const juce::String& mountInfo)
{
    std::vector<MountEntry> entries;

    for (const auto& line : juce::StringArray::fromLines (mountInfo))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        // The number of optional fields varies, so the "-" is searched for, from index 6 on, past
        // the six fixed fields. In "40 25 8:17 / /mnt/data rw shared:5 - ext4 /dev/sdb1 rw" it is
        // at index 7, the type at 8, the source at 9 and the super options at 10. An empty line
        // gives -1 and is skipped below.
        const auto separator = fields.indexOf ("-", false, 6);

        // ID, parent, device, root, mount point, options, optional fields, "-", type, source, super options.
        if (separator < 6 || separator + 3 >= fields.size())
            continue;

        MountEntry entry;
        entry.device = fields[2];
        entry.mountPoint = unescapeOctal (fields[4]);
        entry.type = fields[separator + 1];
        entry.source = unescapeOctal (fields[separator + 2]);

        // A mount can be read-only by itself or through its whole file system, so either list is
        // enough. Whole options are compared: "errors=remount-ro" does not count as "ro".
        const auto options = juce::StringArray::fromTokens (fields[5], ",", "");
        const auto superOptions = juce::StringArray::fromTokens (fields[separator + 3], ",", "");
        entry.readOnly = options.contains ("ro") || superOptions.contains ("ro");

        entries.push_back (entry);
    }

    return entries;
}

std::map<juce::String, juce::String> MountTable::readLabels (const juce::File& byLabelFolder)
{
    // Keyed by the resolved device path, which is how labelOf looks a label up. When two links
    // lead to one device, the one read last wins.
    std::map<juce::String, juce::String> labels;

    for (const auto& entry : juce::RangedDirectoryIterator (byLabelFolder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto link = entry.getFile();

        if (! link.isSymbolicLink())
            continue;

        // A relative target such as "../../sdb1" is taken from the link's own folder.
        labels[resolved (link.getLinkedTarget().getFullPathName())] = unescapeHex (link.getFileName());
    }

    return labels;
}

bool MountTable::isRealFileSystem (const MountEntry& entry)
{
    // Compared as whole, case-sensitive names, so a FUSE type that is not listed, such as
    // "fuse.sshfs", counts as real.
    static const juce::StringArray pseudo {
        "proc", "sysfs", "tmpfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "overlay", "squashfs",
        "ramfs", "mqueue", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs",
        "fusectl", "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs",
        "iso9660", "udf", "erofs", "cramfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse",
        "fuse.lxcfs", "selinuxfs", "none"
    };

    return ! entry.readOnly && ! pseudo.contains (entry.type);
}

// The result points into `mounts`, so it is valid while that vector lives unchanged; null when no
// mount point lies at or above the path.
const MountEntry* MountTable::holding (const juce::File& path, const std::vector<MountEntry>& mounts)
{
    // The longest mount point above the path; a later mount over the same point hides an
    // earlier one.
    const MountEntry* holder = nullptr;
    // Mount points that hold the same path are prefixes of one another, so the longest is the
    // deepest, and equal length means the same point. For "/mnt/data/x", "/mnt/data" (9) beats "/"
    // (1).
    for (const auto& entry : mounts)
        if (isInside (path, entry.mountPoint) && (holder == nullptr || entry.mountPoint.length() >= holder->mountPoint.length()))
            holder = &entry;
    return holder;
}

juce::String MountTable::labelOf (const MountEntry& entry, const std::map<juce::String, juce::String>& labels)
{
    const auto found = labels.find (resolved (entry.source));
    return found != labels.end() ? found->second : juce::String();
}

// Home comes first, whatever its size or file system; the other mounts follow in table order, with
// at most one root per device.
juce::Array<ContentRoot> MountTable::contentRoots (const juce::File& home,
                                                   const std::vector<MountEntry>& mounts,
                                                   const std::map<juce::String, juce::String>& labels,
                                                   const std::function<VolumeInfo (const juce::File&)>& describe,
                                                   juce::uint64 minimumBytes)
{
    const auto labelOf = [&labels] (const MountEntry& entry)
    {
        const auto label = MountTable::labelOf (entry, labels);
        return label.isNotEmpty() ? label : juce::String ("Local Disk");
    };

    const auto* homeMount = holding (home, mounts);

    juce::Array<ContentRoot> roots;
    roots.add ({ home, homeMount != nullptr ? labelOf (*homeMount) : juce::String ("Local Disk") });

    std::set<juce::String> devicesSeen;
    // Keeps the home's own device, mounted again elsewhere such as by a bind mount, from being
    // listed as another drive.
    if (homeMount != nullptr)
        devicesSeen.insert (homeMount->device);

    for (const auto& entry : mounts)
    {
        // These checks use the mount table alone and come before `describe`, which is asked about
        // the mounts that are left.
        if (! isRealFileSystem (entry) || ! juce::File::isAbsolutePath (entry.mountPoint)
            || devicesSeen.count (entry.device) > 0)
            continue;

        const juce::File mountPoint (entry.mountPoint);

        if (isSystemFolder (mountPoint))
            continue;
        const auto volume = describe (mountPoint);

        // A drive that does not answer stays in the list, marked by the false, and its size and
        // write access are not judged. Its device counts as seen, so another mount of it is
        // neither described nor listed.
        if (! volume.responding)
        {
            devicesSeen.insert (entry.device);
            roots.add ({ mountPoint, labelOf (entry), false });
            continue;
        }

        // The device is not marked as seen here: a later mount of it that is writable can still be
        // listed. A volume of exactly `minimumBytes` is left out.
        if (! volume.writable || volume.totalBytes <= minimumBytes)
            continue;

        devicesSeen.insert (entry.device);
        roots.add ({ mountPoint, labelOf (entry) });
    }

    return roots;
}

// Tells a folder that is merely missing from one whose drive is not mounted, by looking at which
// mount holds its nearest existing parent.
bool MountTable::isDrivePresent (const juce::File& folder, const juce::File& home,
                                 const std::vector<MountEntry>& mounts,
                                 const std::function<bool (const juce::File&)>& isFolder)
{
    if (! juce::File::isAbsolutePath (folder.getFullPathName()))
        return false;

    if (isFolder (folder))
        return true;

    auto existing = folder.getParentDirectory();
    // The root is its own parent, which ends the climb even if `isFolder` accepts nothing.
    while (! isFolder (existing) && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    // A missing folder under the home needs no drive of its own, so it counts as present even when
    // the home lies on the root mount.
    if (existing == home || existing.isAChildOf (home))
        return true;

    // The latest mount over the deepest mount point above the folder holds it.
    const MountEntry* holder = nullptr;
    for (const auto& entry : mounts)
        if (isInside (existing, entry.mountPoint)
            && (holder == nullptr || entry.mountPoint.length() >= holder->mountPoint.length()))
            holder = &entry;

    // If just the root mount holds the parent, the drive is taken as absent. For
    // "/mnt/usb/Content" with nothing mounted at "/mnt/usb", the holder is "/" and the answer is
    // false; with a drive mounted there, it is true even though "Content" does not exist yet.
    return holder != nullptr && holder->mountPoint != "/";
}
} // namespace Solvi
