// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/StoredQueue.h"

#include "common/OwnerOnlyFile.h"
#include "diagnostics/Logging.h"
#include "platform/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

using Solvi::log;

namespace
{
// Holds one account's queue and finished names in memory and mirrors them to that account's JSON
// file. load chooses the account and replaces what was held; the changing methods then edit the
// entries and call save, which rewrites the whole file. While a DeferredWrites lives, save just
// notes that a write is due, and the last one to go does it. With an empty account nothing is
// written. The order of the entries is the order of the queue.
std::optional<StoredQueue::Ask> askNamed (const std::string& name)
{
    // Compares against askName, so the words read are the same ones save writes.
    for (const auto ask : { StoredQueue::Ask::install, StoredQueue::Ask::update, StoredQueue::Ask::repair })
        if (StoredQueue::askName (ask).toStdString() == name)
            return ask;
    return std::nullopt;
}
} // namespace

StoredQueue::StoredQueue (juce::File queueFolder) : folder (std::move (queueFolder)) {}

juce::File StoredQueue::defaultFolder()
{
    return Solvi::Paths::stateHome().getChildFile ("Solvi/depot/queues");
}

juce::String StoredQueue::askName (Ask ask)
{
    switch (ask)
    {
        case Ask::install: return "install";
        case Ask::update:  return "update";
        case Ask::repair:  return "repair";
    }
    return {};
}

juce::String StoredQueue::describe (const Entry& entry)
{
    return entry.name + " (" + juce::String (entry.id) + "): " + askName (entry.ask) + (entry.paused ? ", paused" : ", waiting");
}

juce::File StoredQueue::fileFor (const juce::String& name) const
{
    // The address names the file only through its hash: the folder listing says nothing
    // about who uses the machine.
    const auto key = juce::String::toHexString (name.trim().toLowerCase().hashCode64());
    return folder.getChildFile ("queue-" + key + ".json");
}

void StoredQueue::load (const juce::String& name)
{
    account = name.trim();
    // Cleared before any early return, so one account's entries can't end up in another's file.
    entries.clear();
    finished.clear();
    if (account.isEmpty())
        return;

    const auto file = fileFor (account);
    if (! file.existsAsFile())
        return;

    const auto document = nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
    // The name inside is checked as well, since two accounts could share a hash. save writes it in
    // lower case, hence the comparison in lower case.
    const auto* list = document.is_object() && document.value ("account", std::string()) == account.toLowerCase().toStdString()
                               && document.contains ("entries") && document["entries"].is_array()
                           ? &document["entries"]
                           : nullptr;
    if (list == nullptr)
    {
        log ("The stored queue could not be read and is set aside: " + file.getFullPathName(), Solvi::logError);
        // Moved away rather than left, because the next save would overwrite it. Under its new
        // extension lastWrittenAccount no longer finds it either.
        file.moveFileTo (file.withFileExtension ("unreadable"));
        return;
    }

    if (const auto names = document.find ("finished"); names != document.end() && names->is_array())
        for (const auto& finishedName : *names)
            if (finishedName.is_string())
                finished.addIfNotAlreadyThere (juce::String::fromUTF8 (finishedName.get<std::string>().c_str()));

    for (const auto& item : *list)
    {
        const auto id = item.is_object() ? item.value ("id", 0) : 0;
        const auto ask = item.is_object() ? askNamed (item.value ("ask", std::string())) : std::nullopt;
        // A missing id counts as 0 and is dropped, as is an unknown ask. Of two entries with the
        // same id the first one stays, so ids are unique in the list.
        if (id <= 0 || ! ask.has_value() || find (id) != nullptr)
            continue;
        entries.push_back ({ id, juce::String::fromUTF8 (item.value ("name", std::string()).c_str()), *ask, item.value ("paused", false),
                             juce::jlimit (0.0, 1.0, item.value ("done", 0.0)) });
    }
}

juce::String StoredQueue::lastWrittenAccount() const
{
    juce::File newest;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "queue-*.json"))
        if (newest == juce::File() || file.getLastModificationTime() > newest.getLastModificationTime())
            newest = file;

    // With no queue file, newest names no file and its text is empty; that fails to parse and
    // gives an empty name. A name that is found comes back in the lower case save gave it.
    const auto document = nlohmann::json::parse (newest.loadFileAsString().toStdString(), nullptr, false);
    return document.is_object() ? juce::String::fromUTF8 (document.value ("account", std::string()).c_str()) : juce::String();
}

const StoredQueue::Entry* StoredQueue::find (int id) const
{
    const auto it = std::find_if (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; });
    // Points into the vector, so it holds only until entries are added, removed or moved.
    return it != entries.end() ? &*it : nullptr;
}

int StoredQueue::indexOf (int id) const
{
    const auto* entry = find (id);
    return entry != nullptr ? (int) (entry - entries.data()) : -1;
}

bool StoredQueue::isPaused (int id) const
{
    const auto* entry = find (id);
    return entry != nullptr && entry->paused;
}

void StoredQueue::add (int id, const juce::String& name, Ask ask)
{
    if (auto* entry = const_cast<Entry*> (find (id)))
    {
        // A repair replaces an install or update, but neither replaces a repair: install then
        // repair becomes repair, and repair then update stays repair. The entry keeps its place
        // and its paused flag.
        if (ask != Ask::repair || entry->ask == Ask::repair)
            return;
        entry->ask = Ask::repair;
    }
    else
    {
        entries.push_back ({ id, name, ask, false });
    }
    save();
}

bool StoredQueue::erase (int id)
{
    const auto before = entries.size();
    entries.erase (std::remove_if (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; }), entries.end());
    return entries.size() != before;
}

void StoredQueue::remove (int id)
{
    if (erase (id))
        save();
}

void StoredQueue::setPaused (int id, bool paused, double done)
{
    auto* entry = const_cast<Entry*> (find (id));
    // An unchanged entry costs no write.
    if (entry == nullptr || (entry->paused == paused && entry->done == done))
        return;
    entry->paused = paused;
    // The fraction belongs to the pause and goes back to 0 on resuming.
    entry->done = paused ? juce::jlimit (0.0, 1.0, done) : 0.0;
    save();
}

void StoredQueue::finish (int id, const juce::String& name)
{
    // Erased on a line of its own: inside the || below, a newly added name would skip it.
    const auto erased = erase (id);
    if (finished.addIfNotAlreadyThere (name) || erased)
        save();
}

juce::StringArray StoredQueue::takeFinished()
{
    const auto names = std::exchange (finished, {});
    // Saved at once, so that a later run does not hand out the same names again.
    if (! names.isEmpty())
        save();
    return names;
}

bool StoredQueue::move (int id, int position)
{
    const auto it = std::find_if (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; });
    if (it == entries.end())
        return false;

    const auto entry = *it;
    entries.erase (it);
    // The position counts in the list without the entry. With A, B, C, moving A to 1 gives B, A,
    // C; moving it to 9 is limited to 2 and puts it last.
    const auto at = (size_t) juce::jlimit (0, (int) entries.size(), position);
    entries.insert (entries.begin() + (std::ptrdiff_t) at, entry);
    save();
    return true;
}

StoredQueue::DeferredWrites::~DeferredWrites()
{
    // Guards may nest: the inner one only lowers the count, and unwritten stays set until the
    // outermost goes. If no save was asked for meanwhile, nothing is written.
    if (--queue.deferring == 0 && std::exchange (queue.unwritten, false))
        queue.save();
}

void StoredQueue::save()
{
    if (account.isEmpty())
        return;

    if (deferring > 0)
    {
        // Only the file waits; the entries in memory have changed already.
        unwritten = true;
        return;
    }

    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries)
        list.push_back ({ { "id", entry.id }, { "name", entry.name.toStdString() }, { "ask", askName (entry.ask).toStdString() },
                          { "paused", entry.paused }, { "done", entry.done } });

    nlohmann::json names = nlohmann::json::array();
    for (const auto& name : finished)
        names.push_back (name.toStdString());

    const auto text = nlohmann::json ({ { "account", account.toLowerCase().toStdString() }, { "entries", list }, { "finished", names } }).dump (1);
    const auto file = fileFor (account);
    ++writes;
    // The mode is set on every write, since the folder may exist already with wider rights. After
    // a failure the queue in memory stays as it is, and the next save writes all of it again.
    if (! folder.createDirectory() || ::chmod (folder.getFullPathName().toRawUTF8(), 0700) != 0
        || ! Solvi::writeOwnerOnlyFile (file, text.data(), text.size()))
        log ("Write failed: " + file.getFullPathName(), Solvi::logError);
}
