// SPDX-License-Identifier: GPL-3.0-or-later
// The manager's part in the room a download needs on its library's drive: the check before
// a download, and what happens when the drive fills up while one runs.
#include "products/ProductManager.h"

#include "common/ByteFormat.h"
#include "diagnostics/Logging.h"
#include "platform/Drives.h"
#include "platform/VolumeProbe.h"

#include <map>

using Solvi::log;

namespace
{
/** The nearest folder at or above `folder` that exists: a library not made yet lies on the
    volume of the folder it will be made in. */
juce::File nearestExisting (juce::File folder)
{
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder;
}

juce::int64 outstandingBytes (const product::Instance& product)
{
    juce::int64 local = 0;
    for (const auto& file : product.files)
        local += file.localSize;
    return product.totalSize - local;
}
} // namespace

juce::String ProductManager::volumeOfLibrary (const juce::String& family) const
{
    const auto folder = getLibraryFolder (family);
    return folder.isEmpty() ? juce::String() : Solvi::mountHolding (nearestExisting (juce::File (folder)));
}

bool ProductManager::checkFreeSpace (int id)
{
    const auto& product = *productSet.find (id);
    const auto folder = getLibraryFolder (product.family);

    if (folder.isEmpty())
    {
        events.errorReported ("Library folder can not be found.");
        return false;
    }

    // Written to, the empty mount point of a drive that is away would get the library's
    // files instead of the drive.
    if (isLibraryAway (product.family))
    {
        events.errorReported ("Drive not connected: " + folder);
        return false;
    }

    // What the downloads already queued for the same drive will take comes first; those
    // bound for other drives take nothing from this one. A family's drive is looked up
    // once: "Install all" asks this for every product it queues.
    std::map<juce::String, bool> onThisDrive;
    const auto volume = volumeOfLibrary (product.family);
    const auto sameDrive = [&] (const juce::String& family)
    {
        const auto known = onThisDrive.find (family);
        return known != onThisDrive.end() ? known->second : (onThisDrive[family] = volumeOfLibrary (family) == volume);
    };
    auto required = outstandingBytes (product);
    for (const auto otherId : productSet.getIds())
        if (const auto* other = productSet.find (otherId);
            otherId != id && (other->jobState == queued || other->jobState == downloading) && sameDrive (other->family))
            required += outstandingBytes (*other);

    const auto freeBytes = nearestExisting (juce::File (folder)).getBytesFreeOnVolume();
    if (required <= 0 || freeBytes >= required)
        return true;

    events.spaceRanShort ("Insufficent free space on content drive. " + Solvi::formatBytes (freeBytes, 1000, 1, true) + " avaliable. "
                          + Solvi::formatBytes (required, 1000, 1, true) + " required.");
    return false;
}

void ProductManager::spaceRanOut (int id, const juce::String& message, const juce::File& folder)
{
    postToMessageThread ([id, message, folder] (ProductManager& manager) { manager.waitForSpace (id, message, folder); });
}

void ProductManager::waitForSpace (int id, const juce::String& message, const juce::File& folder)
{
    // A second transfer that met the same full drive adds nothing: its product waits already.
    if (findProduct (id) == nullptr || storedQueue.isPaused (id))
        return;

    log (message, Solvi::logError);

    // The others bound for the drive would only fail one after another: they wait, with
    // their parts, until the user makes room and resumes them.
    const auto volume = Solvi::mountHolding (nearestExisting (folder));
    const auto reason = "waiting for room on " + Solvi::driveNameOf (nearestExisting (folder));
    for (const auto& entry : std::vector<StoredQueue::Entry> (storedQueue.getEntries()))
        if (const auto* other = findProduct (entry.id);
            other != nullptr && ! entry.paused && (entry.id == id || volumeOfLibrary (other->family) == volume))
            pause (entry.id, entry.id == id ? message : reason);

    events.spaceRanShort (message);
}
