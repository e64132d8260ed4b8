// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/ProductActionTexts.h"

// Joins the event channel on construction, leaves it on destruction, and in between turns each
// event it overrides into one text for the receiver. The channel is held by reference, so it must
// outlive this object. ProductEvents posts these events rather than calling at once, so the
// receiver runs on the message thread, after the code that raised the event has moved on.
ProductActionTexts::ProductActionTexts (ProductEvents& eventChannel, std::function<void (const juce::String&)> textReceiver)
    : events (eventChannel), receiver (std::move (textReceiver))
{
    events.addListener (this);
}

ProductActionTexts::~ProductActionTexts()
{
    events.removeListener (this);
}

void ProductActionTexts::catalogAnswered()
{
    receiver ("data_loaded");
}

void ProductActionTexts::downloadQueued (int id)
{
    receiver ("flash:queued:" + juce::String (id));
}

void ProductActionTexts::downloadStarted (int id)
{
    receiver ("flash:download:" + juce::String (id));
}

void ProductActionTexts::downloadFinished (int id)
{
    receiver ("flash:finished:" + juce::String (id));
}

// The reason is dropped: the text carries the id alone.
void ProductActionTexts::downloadFailed (int id, const juce::String&)
{
    receiver ("flash:failed:" + juce::String (id));
}

void ProductActionTexts::downloadCancelled (int id, const juce::String&)
{
    receiver ("flash:cancel:" + juce::String (id));
}

void ProductActionTexts::productUninstalled (int id)
{
    receiver ("flash:delete:" + juce::String (id));
}

void ProductActionTexts::installerStarted (const juce::String& productName)
{
    receiver ("install:start:" + productName);
}

void ProductActionTexts::installerFinished()
{
    receiver ("install:finished");
}

// Folder "/a" and product "B" give "permission_error:/a:Failed to download *B*." and the rest of
// the sentence, which names the folder again.
void ProductActionTexts::writeRefused (const juce::String& folder, const juce::String& productName)
{
    receiver ("permission_error:" + folder + ":" + ProductEvents::writeRefusedText (folder, productName));
}

void ProductActionTexts::firstRunStarted()
{
    receiver ("firstrun:start");
}

// The fraction goes out unscaled: 0.5 gives "firstrun:status:0.5".
void ProductActionTexts::firstRunProgress (double fraction)
{
    receiver ("firstrun:status:" + juce::String (fraction));
}

void ProductActionTexts::firstRunEnded()
{
    receiver ("firstrun:end");
}

// An empty name means that no folder is missing. The failure text has a space after its last
// colon, which the other texts lack.
void ProductActionTexts::contentFoldersChecked (const juce::String& missingFolder)
{
    receiver (missingFolder.isEmpty() ? juce::String ("verifycontent:ok") : "verifycontent:fail: " + missingFolder);
}
