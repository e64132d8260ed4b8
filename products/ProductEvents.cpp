// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductEvents.h"

// Delivers each event by wrapping it in a small function that calls the listener method of the
// same name, and hands that function to one of two routes. Changes of state, errors and the
// queue's size go through tell, which calls the listeners before it returns when the sender is on
// the message thread. News of the catalog's answer, downloads, installers and first runs goes
// through tellLater, which posts a message. Texts are captured by value, since the sender's
// strings may be gone when the message runs. The destructor clears the weak references, so an
// event still under way is dropped.
ProductEvents::~ProductEvents()
{
    masterReference.clear();
}

void ProductEvents::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ProductEvents::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

// An event sent here can overtake one posted before it: downloadFinished (7) followed by
// productStateChanged (7) on the message thread reaches the listeners as the state change first,
// then the finish.
void ProductEvents::tell (std::function<void (Listener&)> call)
{
    // Asked without creating, because the thread that creates JUCE's message manager becomes the
    // message thread; a worker that got here first would take that role.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        listeners.call (call);
        return;
    }

    tellLater (std::move (call));
}

void ProductEvents::tellLater (std::function<void (Listener&)> call)
{
    juce::MessageManager::callAsync ([weak = juce::WeakReference<ProductEvents> (this), call = std::move (call)]
                                     {
                                         // The reference is tested on the message thread, so an
                                         // object that is destroyed on that thread cannot vanish
                                         // between this test and the calls.
                                         if (auto* events = weak.get())
                                             events->listeners.call (call);
                                     });
}

//==============================================================================
void ProductEvents::productsChanged()
{
    tell ([] (Listener& l) { l.productsChanged(); });
}

void ProductEvents::familyAdded (const juce::String& family)
{
    tell ([family] (Listener& l) { l.familyAdded (family); });
}

void ProductEvents::foldersChanged()
{
    tell ([] (Listener& l) { l.foldersChanged(); });
}

void ProductEvents::catalogAnswered()
{
    tellLater ([] (Listener& l) { l.catalogAnswered(); });
}

void ProductEvents::productStateChanged (int id)
{
    tell ([id] (Listener& l) { l.productStateChanged (id); });
}

void ProductEvents::fileListUpdated (int id)
{
    tell ([id] (Listener& l) { l.fileListUpdated (id); });
}

void ProductEvents::productProgressChanged (int id)
{
    tell ([id] (Listener& l) { l.productProgressChanged (id); });
}

void ProductEvents::downloadQueued (int id)
{
    tellLater ([id] (Listener& l) { l.downloadQueued (id); });
}

void ProductEvents::downloadStarted (int id)
{
    tellLater ([id] (Listener& l) { l.downloadStarted (id); });
}

void ProductEvents::downloadFinished (int id)
{
    tellLater ([id] (Listener& l) { l.downloadFinished (id); });
}

void ProductEvents::downloadFailed (int id, const juce::String& reason)
{
    tellLater ([id, reason] (Listener& l) { l.downloadFailed (id, reason); });
}

void ProductEvents::downloadCancelled (int id, const juce::String& reason)
{
    tellLater ([id, reason] (Listener& l) { l.downloadCancelled (id, reason); });
}

void ProductEvents::productUninstalled (int id)
{
    tellLater ([id] (Listener& l) { l.productUninstalled (id); });
}

void ProductEvents::installerStarted (const juce::String& productName)
{
    tellLater ([productName] (Listener& l) { l.installerStarted (productName); });
}

void ProductEvents::installerFinished()
{
    tellLater ([] (Listener& l) { l.installerFinished(); });
}

void ProductEvents::queueSizeChanged (int size)
{
    tell ([size] (Listener& l) { l.queueSizeChanged (size); });
}

void ProductEvents::errorReported (const juce::String& message)
{
    tell ([message] (Listener& l) { l.errorReported (message); });
}

void ProductEvents::spaceRanShort (const juce::String& message)
{
    tell ([message] (Listener& l) { l.spaceRanShort (message); });
}

void ProductEvents::writeRefused (const juce::String& folder, const juce::String& productName)
{
    tellLater ([folder, productName] (Listener& l) { l.writeRefused (folder, productName); });
}

void ProductEvents::taskStateChanged (Task task, TaskState state, float progress)
{
    tell ([task, state, progress] (Listener& l) { l.taskStateChanged (task, state, progress); });
}

void ProductEvents::firstRunStarted()
{
    tellLater ([] (Listener& l) { l.firstRunStarted(); });
}

void ProductEvents::firstRunProgress (double fraction)
{
    tellLater ([fraction] (Listener& l) { l.firstRunProgress (fraction); });
}

void ProductEvents::firstRunEnded()
{
    tellLater ([] (Listener& l) { l.firstRunEnded(); });
}

void ProductEvents::contentFoldersChecked (const juce::String& missingFolder)
{
    tellLater ([missingFolder] (Listener& l) { l.contentFoldersChecked (missingFolder); });
}

// The asterisks are part of the text and enclose the two inserted values: product "Zorvan" gives
// "Failed to download *Zorvan*."
juce::String ProductEvents::writeRefusedText (const juce::String& folder, const juce::String& productName)
{
    return "Failed to download *" + productName + "*.\n\nSolvi Depot can not create files in *" + folder
           + "*.\n\nEnsure you have write access to this folder and try again.";
}
