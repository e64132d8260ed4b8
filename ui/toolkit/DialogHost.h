// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/ModalDialog.h"

#include <map>

namespace Solvi
{
class JsonFile;

/** The application's one question and error box, shown over the component that owns it.

    Button labels are one text split at "|", the answer is the pressed button's index from 0,
    names in curly braces in the text are replaced, and asterisks mark emphasis. */
class DialogHost
{
public:
    using Replacements = std::map<juce::String, juce::String>;

    /** Implemented by the component that owns the host, so that any component inside it can
        reach the dialog. */
    struct Owner
    {
        virtual ~Owner() = default;
        virtual DialogHost& getDialogHost() = 0;
    };

    /** `settings` answers whether a confirmation is switched off; it may be null. */
    DialogHost (juce::Component& owner, JsonFile* settings);
    ~DialogHost();

    /** Shows the dialog after the current event; with `skip` it answers the last button at
        once (after the current event too) and shows nothing. */
    void showDialog (const juce::String& title, const juce::String& text, const juce::String& buttons,
                     std::function<void (int)> callback, bool skip = false, const Replacements& replacements = {});

    ModalDialog& getDialog() noexcept   { return dialog; }
    JsonFile* getSettings() noexcept    { return settings; }

    /** The labels of a button text: split at every "|", each trimmed; none for an empty text. */
    static juce::StringArray splitLabels (const juce::String& buttons);

    /** `text` with every "{name}" replaced by its value. */
    static juce::String replacePlaceholders (juce::String text, const Replacements& replacements);

    /** The host of the nearest ancestor of `component` that owns one, or none. */
    static DialogHost* find (juce::Component* component);

private:
    juce::Component& owner;
    JsonFile* settings;
    ModalDialog dialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogHost)
    JUCE_DECLARE_NON_COPYABLE (DialogHost)
};

/** Asks through the dialog of the component's owner; a confirmation whose setting under
    `settingKey` is false answers the last button without asking. Nothing happens outside an
    owner. */
void showConfirmation (juce::Component* from, const juce::String& title, const juce::String& text,
                       const juce::String& buttons, std::function<void (int)> callback,
                       const juce::String& settingKey = {}, const DialogHost::Replacements& replacements = {});

/** Shows "Error" with the text and the button "OK". */
void showError (juce::Component* from, const juce::String& text);
} // namespace Solvi
