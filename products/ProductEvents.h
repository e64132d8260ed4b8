// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/ListenerSet.h"

#include <juce_events/juce_events.h>

#include <functional>

/** The one channel on which the product engine tells what happened. Any thread may send;
    every listener is called on the message thread, in the order things were sent.

    A change of state sent on the message thread reaches the listeners before the send
    returns, so the sender's next step sees screens that are up to date. News of work
    (queued, started, ended, a dialog to show) always arrives later, after whatever the
    sender does next, as a message posted from a job would.
*/
class ProductEvents
{
public:
    enum class Task
    {
        moveContentFolder
    };

    enum class TaskState
    {
        started,
        progress,
        finished
    };

    /** Every event has an empty default, so a listener names only what it shows. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // The product set and its folders
        virtual void productsChanged() {}
        virtual void familyAdded (const juce::String& family) { juce::ignoreUnused (family); }
        virtual void foldersChanged() {}
        /** The owned-products request has been answered, whether or not it succeeded. */
        virtual void catalogAnswered() {}

        // One product
        virtual void productStateChanged (int productId) { juce::ignoreUnused (productId); }
        virtual void fileListUpdated (int productId) { juce::ignoreUnused (productId); }
        virtual void productProgressChanged (int productId) { juce::ignoreUnused (productId); }
        virtual void downloadQueued (int productId) { juce::ignoreUnused (productId); }
        virtual void downloadStarted (int productId) { juce::ignoreUnused (productId); }
        virtual void downloadFinished (int productId) { juce::ignoreUnused (productId); }
        /** `reason` is what was reported for it (see WorkQueue::reportFailure). */
        virtual void downloadFailed (int productId, const juce::String& reason) { juce::ignoreUnused (productId, reason); }
        virtual void downloadCancelled (int productId, const juce::String& reason) { juce::ignoreUnused (productId, reason); }
        virtual void productUninstalled (int productId) { juce::ignoreUnused (productId); }
        virtual void installerStarted (const juce::String& productName) { juce::ignoreUnused (productName); }
        virtual void installerFinished() {}

        // The queue and the engine's long tasks
        virtual void queueSizeChanged (int queueSize) { juce::ignoreUnused (queueSize); }
        virtual void errorReported (const juce::String& message) { juce::ignoreUnused (message); }
        /** A download found no room on its library's drive, before it began or while it ran:
            an error like any other, unless the listener tells it apart (`depot` exits with
            a code of its own for it). */
        virtual void spaceRanShort (const juce::String& message) { errorReported (message); }
        /** A download could not write into the family's library folder. */
        virtual void writeRefused (const juce::String& folder, const juce::String& productName) { juce::ignoreUnused (folder, productName); }
        virtual void taskStateChanged (Task task, TaskState state, float progress) { juce::ignoreUnused (task, state, progress); }
        virtual void firstRunStarted() {}
        virtual void firstRunProgress (double fraction) { juce::ignoreUnused (fraction); }
        virtual void firstRunEnded() {}
        /** The check of the library folders ended; `missingFolder` is empty when all are there. */
        virtual void contentFoldersChecked (const juce::String& missingFolder) { juce::ignoreUnused (missingFolder); }
    };

    ProductEvents() = default;
    ~ProductEvents();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    void productsChanged();
    void familyAdded (const juce::String& family);
    void foldersChanged();
    void catalogAnswered();

    void productStateChanged (int productId);
    void fileListUpdated (int productId);
    void productProgressChanged (int productId);
    void downloadQueued (int productId);
    void downloadStarted (int productId);
    void downloadFinished (int productId);
    void downloadFailed (int productId, const juce::String& reason);
    void downloadCancelled (int productId, const juce::String& reason);
    void productUninstalled (int productId);
    void installerStarted (const juce::String& productName);
    void installerFinished();

    void queueSizeChanged (int queueSize);
    void errorReported (const juce::String& message);
    void spaceRanShort (const juce::String& message);
    void writeRefused (const juce::String& folder, const juce::String& productName);
    void taskStateChanged (Task task, TaskState state, float progress);
    void firstRunStarted();
    void firstRunProgress (double fraction);
    void firstRunEnded();
    void contentFoldersChecked (const juce::String& missingFolder);

    /** The words for a download that could not write into its library folder; the window
        shows them in a dialog, `depot` on standard error. */
    static juce::String writeRefusedText (const juce::String& folder, const juce::String& productName);

private:
    /** At once on the message thread, else posted to it. */
    void tell (std::function<void (Listener&)> call);

    /** Always posted, from any thread. */
    void tellLater (std::function<void (Listener&)> call);

    Solvi::ListenerSet<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductEvents)
    JUCE_DECLARE_NON_COPYABLE (ProductEvents)
};
