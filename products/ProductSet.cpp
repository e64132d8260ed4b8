// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductSet.h"

#include "diagnostics/Logging.h"
#include "platform/DurableFiles.h"
#include "platform/Paths.h"
#include "platform/VolumeProbe.h"

#include <nlohmann/json.hpp>

using Solvi::log;

void ProductSet::add (std::unique_ptr<product::Instance> instance, bool libraryAway)
{
    const auto id = instance->id;
    if (products.count (id) > 0)
    {
        log ("Duplicate product id skipped: " + juce::String (id) + " (" + instance->name + ")", Solvi::logError);
        return;
    }

    ids.add (id);

    if (const auto it = lastKnownStates.find (id); it != lastKnownStates.end())
    {
        const auto& record = it->second;
        const auto folderGone = [] (const juce::String& folder)
        {
            return folder.isNotEmpty() && ! juce::File (folder).isDirectory();
        };

        // The folders of a library whose drive is away are gone only for now.
        if (! libraryAway && (folderGone (record.presetFolder) || folderGone (record.sampleFolder)))
        {
            instance->installState = ProductStates::notInstalled;
            instance->progress = 0;
        }
        else
        {
            instance->installState = record.installState;
            instance->progress = record.progress;
        }
    }

    products[id] = std::move (instance);
}

void ProductSet::addFamily (const juce::String& family)
{
    // Nothing here filters duplicates, so a name added twice is listed twice. The sort is
    // case-sensitive and puts "Zorvan" before "alpha".
    families.add (family);
    families.sort (false);
}

void ProductSet::clear()
{
    for (const auto& [id, product] : products)
    {
        auto& record = lastKnownStates[id];
        record.installState = product->installState.get();
        record.progress = product->progress.get();
    }

    families.clear();
    products.clear();
    ids.clear();
}

product::Instance* ProductSet::find (int id)
{
    const auto it = products.find (id);
    return it != products.end() ? it->second.get() : nullptr;
}

const product::Instance* ProductSet::find (int id) const
{
    const auto it = products.find (id);
    return it != products.end() ? it->second.get() : nullptr;
}

// Does not fail for an unknown id: it logs and returns the one shared unknownProduct, so anything
// written through that reference shows up for the next unknown id. Use find where the id may be
// missing.
product::Instance& ProductSet::get (int id)
{
    if (auto* product = find (id))
        return *product;

    log ("Unknown product id: " + juce::String (id), Solvi::logError);
    return unknownProduct;
}

const product::Instance& ProductSet::get (int id) const
{
    if (const auto* product = find (id))
        return *product;

    log ("Unknown product id: " + juce::String (id), Solvi::logError);
    return unknownProduct;
}

//==============================================================================
juce::int64 ProductSet::familyInstalledBytes (const juce::String& family) const
{
    juce::int64 total = 0;
    // Progress is a fraction, so 2000 bytes at 0.25 add 500, and a partly downloaded product
    // counts whatever its install state. The family match ignores case here, but not in
    // missingExpansions.
    for (const auto& [id, product] : products)
        if (product->family.equalsIgnoreCase (family))
            total += (juce::int64) ((double) product->totalSize * product->progress);
    return total;
}

bool ProductSet::canUninstall (int id) const
{
    const auto* product = find (id);
    if (product == nullptr)
        return false;

    const auto isPresent = [] (int state) { return state == ProductStates::installed || state == ProductStates::outdated; };
    if (! isPresent (product->installState))
        return false;

    // A parent that is installed or outdated blocks the uninstall; one whose id is not in the set
    // is skipped and blocks nothing.
    for (const auto parent : product->parents)
        if (const auto* p = find ((int) parent); p != nullptr && isPresent (p->installState))
            return false;

    return true;
}

// Returns the count and the summed size: two matching expansions of 300 and 500 bytes give { 2,
// 800 }. The caller supplies isQueued, so that expansions already on their way are not offered
// again. An unknown id gives { 0, 0 }.
std::pair<int, juce::int64> ProductSet::missingExpansions (int id, const std::function<bool (int)>& isQueued) const
{
    std::pair<int, juce::int64> result { 0, 0 };
    const auto* product = find (id);
    if (product == nullptr)
        return result;

    for (const auto& [otherId, other] : products)
        if (otherId != id && other->family == product->family && other->category == "exp" && ! other->inDevelopment
            && other->installState == ProductStates::notInstalled && ! isQueued (otherId))
        {
            ++result.first;
            // The full size is added, without deducting any progress.
            result.second += other->totalSize;
        }

    return result;
}

//==============================================================================
juce::File ProductSet::lastKnownStateFile()
{
    return Solvi::Paths::appDataFolder().getChildFile ("lastKnownState.json");
}

void ProductSet::readLastKnownStates()
{
    const auto file = lastKnownStateFile();
    if (! file.existsAsFile())
        return;

    // With exceptions switched off, broken JSON yields a discarded value, which is no array, so a
    // damaged file ends in the return below and leaves the states as they were.
    const auto document = nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
    if (! document.is_array())
        return;

    for (const auto& element : document)
    {
        if (! element.is_object())
            continue;

        // A missing key or a value of another type reads as 0 here and as empty text below, so one
        // bad field does not cost the rest of the record.
        const auto number = [&element] (const char* key) -> double
        {
            const auto it = element.find (key);
            return it != element.end() && it->is_number() ? it->get<double>() : 0.0;
        };
        const auto text = [&element] (const char* key) -> juce::String
        {
            const auto it = element.find (key);
            return it != element.end() && it->is_string() ? juce::String (it->get<std::string>()) : juce::String();
        };

        LastKnownState state;
        state.installState = (int) number ("status");
        state.progress = number ("completion");
        state.presetFolder = text ("presetFolder");
        state.sampleFolder = text ("sampleFolder");
        // A later element with the same id replaces the earlier one.
        lastKnownStates[(int) number ("id")] = state;
    }
}

void ProductSet::writeLastKnownStates (const std::function<juce::String (const juce::String&)>& expandPath) const
{
    juce::Array<juce::var> records;

    for (const auto id : ids)
    {
        // at() throws for an id without a product; add and clear change both containers together
        // to rule that out.
        const auto& product = *products.at (id);
        // The object is a bare pointer until the juce::var made at the end of the loop body takes
        // it over, so an early exit in between would leak it.
        auto* record = new juce::DynamicObject();
        record->setProperty ("id", product.id);
        record->setProperty ("status", product.installState.get());
        record->setProperty ("completion", product.progress.get());

        // Gives the parent folder of the first listed file with this extension that exists on
        // disk. Paths that are still not absolute after expansion are passed over, as juce::File
        // expects absolute ones.
        const auto firstExisting = [&expandPath, &product] (const char* extension) -> juce::String
        {
            for (const auto& file : product.files)
            {
                const auto path = expandPath (file.path);
                if (path.endsWithIgnoreCase (extension) && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                    return juce::File (path).getParentDirectory().getFullPathName();
            }
            return {};
        };

        // This runs as the program ends: a library on a drive that stopped answering is left
        // out rather than waited for, and then not even looked up, since a lookup behind a
        // stuck one cannot be interrupted.
        const auto library = expandPath ("$" + product.family.toLowerCase() + "$");
        // If the family's variable does not expand to an absolute path, this stays File(), which
        // skips the probe and counts as reachable.
        const juce::File libraryFolder (juce::File::isAbsolutePath (library) ? library : juce::String());
        // Only whether an answer came matters, not what it was: a library folder that does not
        // exist still counts as reachable. The lambda holds its own copy of the folder and so does
        // not depend on this loop's variables.
        const auto reachable = libraryFolder == juce::File()
                               || Solvi::probeWithin<bool> (libraryFolder, [libraryFolder] { return libraryFolder.exists(); }).has_value();

        // A folder that was not found is left out of the record; readLastKnownStates then reads it
        // as empty, and add does not take it for a deleted one.
        if (const auto folder = reachable ? firstExisting (".fxp") : juce::String(); folder.isNotEmpty())
            record->setProperty ("presetFolder", folder);
        if (const auto folder = reachable ? firstExisting (".zvs") : juce::String(); folder.isNotEmpty())
            record->setProperty ("sampleFolder", folder);

        records.add (juce::var (record));
    }

    // An empty product set, as after clear, must not wipe the states saved earlier, so the file
    // stays untouched.
    if (records.isEmpty())
        return;

    // After a power cut the file holds the old states or these, never an empty file; the
    // files of a product recorded here as installed were flushed when its download ended.
    const auto file = lastKnownStateFile();
    // Fifteen decimal places keep the completion fraction close to exact across a restart.
    const auto text = juce::JSON::toString (juce::var (records), true, 15);
    file.getParentDirectory().createDirectory();
    // A failed write is only logged, and the caller is not told.
    if (! Solvi::replaceFileDurably (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        log ("Write failed: " + file.getFullPathName(), Solvi::logError);
}
