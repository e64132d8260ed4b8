// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/DialogHost.h"

#include "diagnostics/Logging.h"
#include "settings/JsonFile.h"

namespace Solvi
{
namespace
{
    // The log keeps the product's messages letter for letter, because support searches for
    // them; people reading a dialog get them spelled right.
    juce::String spelledForPeople (juce::String text)
    {
        // Matching is case-sensitive and replaces each occurrence. It runs on the text after the
        // placeholders are filled in, so a misspelling inside a replacement value is corrected
        // too.
        static const std::pair<const char*, const char*> corrections[] { { "additoinal", "additional" },
                                                                          { "Insufficent", "Insufficient" },
                                                                          { "avaliable", "available" } };
        for (const auto& [wrong, right] : corrections)
            text = text.replace (wrong, right);

        return text;
    }
} // namespace

DialogHost::DialogHost (juce::Component& o, JsonFile* s)
    : owner (o), settings (s)
{
}

DialogHost::~DialogHost() = default;

// "Yes | No" gives "Yes" at 0 and "No" at 1, and those positions are the answers a callback
// receives. An empty part between two bars is kept as an empty label, so later indices don't
// shift.
juce::StringArray DialogHost::splitLabels (const juce::String& buttons)
{
    juce::StringArray labels;

    if (buttons.isEmpty())
        return labels;

    labels.addTokens (buttons, "|", {});
    labels.trim();
    return labels;
}

juce::String DialogHost::replacePlaceholders (juce::String text, const Replacements& replacements)
{
    // Names are applied one after another in the map's key order, so a value may itself contain a
    // later placeholder: with a = "{b}" and b = "x", "{a}" ends up as "x". Names without an entry
    // stay in the text, braces included.
    for (const auto& [name, value] : replacements)
        text = text.replace ("{" + name + "}", value);

    return text;
}

void DialogHost::showDialog (const juce::String& title, const juce::String& text, const juce::String& buttons,
                             std::function<void (int)> callback, bool skip, const Replacements& replacements)
{
    const auto labels = splitLabels (buttons);
    dialog.setMargins (80, 80);

    // Runs after the current event, so a dialog asked for from another dialog's answer
    // appears once that one has gone.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<DialogHost> (this), title, text, labels,
                                      callback = std::move (callback), skip, replacements]
    {
        // The host may be destroyed while the message is still queued. In that case nothing is
        // shown and the callback doesn't run.
        auto* host = weak.get();
        if (host == nullptr)
            return;

        if (skip)
        {
            // "Yes|No" answers 1 here. Without labels the answer is -1, so a callback used with an
            // empty button text has to accept that value. A skipped question also returns before
            // the log entry.
            if (callback != nullptr)
                callback (labels.size() - 1);
            return;
        }

        // Only the displayed text is corrected; the log entry further down fills in the
        // placeholders again from the uncorrected text.
        host->dialog.setContent (title, spelledForPeople (replacePlaceholders (text, replacements)), labels,
                                 [host, callback] (int index)
                                 {
                                     host->dialog.hide();
                                     if (callback != nullptr)
                                         callback (index);
                                 });
        host->dialog.show (host->owner);

        // What the user was asked belongs in the log that support reads.
        Solvi::log ("Dialog \"" + title + "\": " + replacePlaceholders (text, replacements).replace ("\n\n", " ").replace ("\n", " ")
                        + (labels.isEmpty() ? juce::String() : " [" + labels.joinIntoString (" | ") + "]"),
                    logInfo);
    });
}

DialogHost* DialogHost::find (juce::Component* component)
{
    // The search starts at the component itself, so an owner can pass itself. A null component
    // falls straight through to the null result.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* found = dynamic_cast<Owner*> (c))
            return &found->getDialogHost();

    return nullptr;
}

void showConfirmation (juce::Component* from, const juce::String& title, const juce::String& text,
                       const juce::String& buttons, std::function<void (int)> callback,
                       const juce::String& settingKey, const DialogHost::Replacements& replacements)
{
    // Without a host the callback is not called at all, so callers can't count on getting an
    // answer.
    auto* host = DialogHost::find (from);
    if (host == nullptr)
        return;

    // Skipping needs a key, a settings object and a value that reads as false; if one of them is
    // lacking, the question is asked.
    const auto skip = settingKey.isNotEmpty() && host->getSettings() != nullptr
                   && ! host->getSettings()->get (settingKey, true);
    host->showDialog (title, text, buttons, std::move (callback), skip, replacements);
}

void showError (juce::Component* from, const juce::String& text)
{
    // The empty callback is allowed because showDialog tests it before calling; pressing OK then
    // just hides the box.
    if (auto* host = DialogHost::find (from))
        host->showDialog ("Error", text, "OK", {});
}
} // namespace Solvi
