// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The downloads a person asked for and has not seen end, in their order, kept on disk so
    that quitting, a crash, a sign-out or a reboot loses none of them.

    One file per account in the state folder, owner-only, replaced whole at every change:
    a crash leaves the old list or the new one. A file that cannot be read is set aside
    (logged) rather than trusted. Message thread only.
*/
class StoredQueue
{
public:
    /** What the person asked for. */
    enum class Ask
    {
        install,
        update,
        repair
    };

    struct Entry
    {
        int id = 0;
        juce::String name;
        Ask ask = Ask::install;
        bool paused = false;
        double done = 0.0; // the share of its bytes it had when it was paused, 0 to 1
    };

    /** The queues of every account under `folder` (by default the state folder). */
    explicit StoredQueue (juce::File folder = defaultFolder());
    static juce::File defaultFolder();

    /** Reads the queue kept for `account`; with an empty account (nobody signed in) the
        queue is empty and changes are not kept. */
    void load (const juce::String& account);

    /** The account whose queue was written last (the one a running program works on), or
        empty when none is kept. */
    juce::String lastWrittenAccount() const;

    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    const Entry* find (int id) const;
    /** The entry's place (0 the front), or -1. */
    int indexOf (int id) const;
    bool isPaused (int id) const;

    /** At the back when the product is not there; a repair asked for a queued product
        makes its entry a repair. */
    void add (int id, const juce::String& name, Ask ask);
    void remove (int id);
    /** `done`: the share of the product's bytes it has, shown while it is paused. */
    void setPaused (int id, bool paused, double done = 0.0);

    /** Moves the entry to `position` (0 the front; past the end, the back). False when the
        product is not in the queue. */
    bool move (int id, int position);

    /** Takes a product that finished off the queue and keeps its name among the finished:
        the notification at the batch's end names them, in whatever run that end comes. */
    void finish (int id, const juce::String& name);
    juce::StringArray takeFinished();

    static juce::String askName (Ask ask);

    /** "Name (id): install, waiting" (or ", paused"), as the queue is listed. */
    static juce::String describe (const Entry& entry);

    /** How many times the file was written since the program started: a batch of changes
        should cost one. */
    int getWriteCount() const noexcept { return writes; }

    /** The account's file (exists or not). */
    juce::File fileFor (const juce::String& account) const;

    /** While one lives, changes wait in memory, and the file is written once when the last
        one ends: a batch (every expansion of a family, "cancel all") is one write, not one
        per product. */
    class DeferredWrites
    {
    public:
        explicit DeferredWrites (StoredQueue& q) : queue (q) { ++queue.deferring; }
        ~DeferredWrites();

    private:
        StoredQueue& queue;
        JUCE_DECLARE_NON_COPYABLE (DeferredWrites)
    };

private:
    bool erase (int id);
    void save();

    juce::File folder;
    juce::String account;
    std::vector<Entry> entries;
    juce::StringArray finished;
    int deferring = 0, writes = 0;
    bool unwritten = false;
};
