// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/Cover.h"
#include "ui/toolkit/IconTextEditor.h"
#include "ui/toolkit/ModalDialog.h"

#include <functional>

namespace Solvi
{
/** The sign-in panel: e-mail and password fields, checked for their form before the owner
    gets them. While the owner waits for the server, the panel is disabled and covered; an
    error shown under the fields comes with a link that saves the support file. */
class ModalLogin : public Modal,
                   public juce::Button::Listener
{
public:
    /** A button drawn like the dialogs' buttons, optionally with an icon before its text. */
    class SubmitButton : public ModalDialog::DialogButton
    {
    public:
        explicit SubmitButton (const juce::String& label = {});

        /** An icon name as the look and feel's icon service knows it; empty shows none. */
        void setIconName (const juce::String& name);
        juce::String getIconName() const;
    };

    /** The eye in the password field that shows the password while it is on. */
    class RevealButton : public juce::ToggleButton
    {
    public:
        explicit RevealButton (juce::Colour iconColour);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::Colour colour;
    };

    /** The error under the fields, on a red plate, its text wrapped as laid out by setError. */
    class ErrorBox : public juce::Label
    {
    public:
        ErrorBox();

        /** Takes `message` and lays it out `wrapWidth` wide; returns the laid-out height. */
        int layOut (const juce::String& message, const juce::Font& textFont, float wrapWidth);

        void paint (juce::Graphics&) override;

    private:
        juce::TextLayout layout;
    };

    static constexpr int heightWithoutError = 580;

    /** `dialogWidth` is kept for the panel's whole life; the fields are 160 pixels narrower. */
    explicit ModalLogin (int dialogWidth);
    ~ModalLogin() override;

    //==============================================================================
    /** Shows the panel, clears the password and puts the focus where typing continues. */
    void show (juce::Component& parent) override;

    /** The password when the e-mail is filled in already, else the e-mail. */
    juce::Component* getFirstFocus() override;

    /** Shows `text` under the fields with the save-log link, growing the panel to fit; an
        empty text hides both and gives the panel its normal height. */
    void setError (const juce::String& text);
    juce::String getError() const                       { return errorBox.getText(); }

    /** The message shown on the cover while the panel is disabled. */
    void setWaitText (const juce::String& text);

    juce::String getEmail()                             { return emailField.getEditor().getText(); }
    juce::String getPassword()                          { return passwordField.getEditor().getText(); }
    void setEmail (const juce::String& text)            { emailField.getEditor().setText (text, false); }
    void clearPassword()                                { passwordField.getEditor().clear(); }

    /** Called once both fields passed their checks, with the panel disabled. */
    std::function<void()> onSubmit;

    //==============================================================================
    IconTextEditor emailField, passwordField;
    RevealButton revealButton;
    SubmitButton submitButton, saveLogLink;
    ErrorBox errorBox;
    Cover waitCover;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void submit();
    void revealPassword (bool shouldReveal);
    void saveSupportFile();

    const int width, innerWidth;
    juce::String waitText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalLogin)
};
} // namespace Solvi
