// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/ModalLogin.h"

#include "diagnostics/Logging.h"
#include "ui/screens/LoggingWindow.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"

#include <regex>

namespace Solvi
{
namespace
{
    // Runs the sign-in dialog: two fields, a submit button, an error box with a link that saves
    // the log, and a cover shown while waiting. Submitting checks the input, disables the dialog
    // and calls onSubmit. Disabling brings up the cover through enablementChanged, and enabling
    // removes it and places the focus. An error has to be set before the dialog is enabled again,
    // because its text decides where the focus goes.
    constexpr int margin = 80;
    constexpr int fieldHeight = 50;
    constexpr int emailTop = 300;
    constexpr int passwordTop = 400;
    constexpr int captionStrip = 24;
    constexpr float captionHeight = 20.0f;
    constexpr int errorTop = 490;
    constexpr float errorTextHeight = 20.0f;
    constexpr int errorTextInset = 8;
    // Added to the error box's height this gives the dialog's height: a box of 28 makes a dialog
    // of 638. The link then ends at 558, which leaves 80 below it, as much as the side margin.
    constexpr int errorHeightToDialogHeight = 610;
    constexpr int userIconSide = 150;
    constexpr int userIconTop = 95;
    constexpr int waitRepaintMs = 60;

    const juce::Colour errorPlate { 0xffff3525 };
    const juce::Colour focusBlue { 0xff6495ed };

    bool isPlausibleEmail (const juce::String& text)
    {
        // Wide characters, so that ".{2,}" counts letters rather than UTF-8 bytes.
        static const std::wregex pattern (L".+?@.+?\\..{2,}", std::regex::ECMAScript);
        return std::regex_match (std::wstring (text.toWideCharPointer()), pattern);
    }
} // namespace

//==============================================================================
ModalLogin::SubmitButton::SubmitButton (const juce::String& label)
{
    setName (label);
    setButtonText (label);
}

void ModalLogin::SubmitButton::setIconName (const juce::String& name)
{
    // Kept as a component property, which code that knows only juce::Component can read. Setting a
    // property does not redraw anything, hence the repaint.
    getProperties().set ("icon", name);
    repaint();
}

juce::String ModalLogin::SubmitButton::getIconName() const
{
    return getProperties()["icon"].toString();
}

//==============================================================================
ModalLogin::RevealButton::RevealButton (juce::Colour iconColour)
    : colour (iconColour)
{
    setTitle ("Show password");
    // Clicking the eye must leave the caret in the password.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void ModalLogin::RevealButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel());
    if (solvi == nullptr)
        return;

    const auto revealed = getToggleState();
    // The crossed-out eye is drawn a little smaller: on a button of 50 it gets 20, the open eye
    // 23.
    const auto side = (float) juce::jmin (getWidth(), getHeight()) * (revealed ? 0.40f : 0.46f);
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);

    g.setColour (colour);
    g.fillPath (solvi->getIconPath (revealed ? Icons::solidEyeSlash : Icons::solidEye, area));
}

//==============================================================================
ModalLogin::ErrorBox::ErrorBox()
{
    // Focus lands here after a failed sign-in, so that a screen reader reads the error.
    setWantsKeyboardFocus (true);
}

// Prepares the message twice: as the label's text, which paint and enablementChanged test for
// emptiness, and as the wrapped layout that is drawn. The wrap width must be the box's width less
// both insets, since paint draws into that area. The height is rounded up so the last line is not
// cut.
int ModalLogin::ErrorBox::layOut (const juce::String& message, const juce::Font& textFont, float wrapWidth)
{
    setText (message, juce::dontSendNotification);
    setFont (textFont);

    juce::AttributedString string;
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (message, textFont, errorPlate.interpolatedWith (juce::Colours::black, 0.93f));
    layout.createLayout (string, wrapWidth);

    repaint();
    return (int) std::ceil (layout.getHeight());
}

void ModalLogin::ErrorBox::paint (juce::Graphics& g)
{
    if (getText().isEmpty())
        return;

    g.setColour (errorPlate);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    layout.draw (g, getLocalBounds().toFloat().reduced ((float) errorTextInset, 2.0f));
}

//==============================================================================
ModalLogin::ModalLogin (int dialogWidth)
    : emailField (Icons::loginUserCircle, "email"),
      passwordField (Icons::loginKey, "password"),
      revealButton (getBaseColour().contrasting (0.7f)),
      saveLogLink ("Save log file to Desktop"),
      width (dialogWidth),
      innerWidth (dialogWidth - 2 * margin)
{
    const auto base = getBaseColour();

    for (auto* field : { &emailField, &passwordField })
    {
        auto& editor = field->getEditor();
        // The captions are only painted by the dialog, so the editors need titles of their own for
        // a screen reader.
        editor.setTitle (field->getName());
        editor.setColour (juce::TextEditor::backgroundColourId, base.darker (0.3f));
        editor.setColour (juce::TextEditor::textColourId, base.contrasting (0.7f));
        editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::black);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, focusBlue);
        editor.setColour (juce::TextEditor::highlightColourId, focusBlue);
        editor.setColour (juce::TextEditor::highlightedTextColourId, base.darker (0.2f));
        // The theme's caret would hardly show on the dark field.
        editor.setColour (juce::CaretComponent::caretColourId, base.contrasting (0.7f));
        // Return must reach the dialog, which submits.
        editor.setEscapeAndReturnKeysConsumed (false);
        addAndMakeVisible (field);
    }

    auto& password = passwordField.getEditor();
    password.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    // A click on the eye is inside the field: the password keeps its focus and caret.
    password.setInsideArea ([this] { return passwordField.getScreenBounds(); });
    passwordField.setTrailingComponent (&revealButton);
    revealButton.addListener (this);

    submitButton.setSize (166, ModalDialog::buttonHeight);
    submitButton.addListener (this);
    addAndMakeVisible (submitButton);
    buttons.add (&submitButton);

    saveLogLink.addListener (this);
    // Link, error box and cover start hidden; setError shows the first two, enablementChanged the
    // last.
    addChildComponent (saveLogLink);
    addChildComponent (errorBox);

    waitCover.setCornerRadius (getCornerRadius());
    waitCover.setRoundsTopCorners (true);
    waitCover.setBackgroundColour (base.withAlpha ((juce::uint8) 0xe0));
    waitCover.setRepaintInterval (waitRepaintMs);
    addChildComponent (waitCover);

    setTitle ("Login Dialog");
    setDescription ("Login Dialog");
    // This triggers resized, which places the children, so it comes after they are set up.
    setSize (width, heightWithoutError);
}

ModalLogin::~ModalLogin()
{
    // The dialog is taken down here, while its members still exist.
    if (isShown())
        hide();
}

//==============================================================================
void ModalLogin::show (juce::Component& newParent)
{
    Modal::show (newParent);
    clearPassword();
}

juce::Component* ModalLogin::getFirstFocus()
{
    // With an email already filled in, only the password is left to type.
    return &(getEmail().isNotEmpty() ? passwordField : emailField).getEditor();
}

void ModalLogin::setWaitText (const juce::String& text)
{
    // Stored as well as shown, since enablementChanged sets the message again each time the cover
    // appears.
    waitText = text;
    waitCover.setMessage (text);
}

void ModalLogin::setError (const juce::String& text)
{
    const auto hasError = text.isNotEmpty();
    // Support reads in the log why a sign-in did not go through, whichever check refused it.
    if (hasError)
        log ("Sign-in refused: " + text, logWarning);

    // The text is laid out first because its height decides everything below: a text 24 high gives
    // a box of 28, with 2 pixels of air above and below, and puts the link at 528. An empty text
    // hides both and brings back the normal height.
    const auto textHeight = errorBox.layOut (text, getBaseFont (errorTextHeight), (float) (innerWidth - 2 * errorTextInset));

    errorBox.setBounds (margin, errorTop, innerWidth, textHeight + 4);
    saveLogLink.setBounds (margin, errorBox.getBottom() + 10, 200, 30);
    errorBox.setVisible (hasError);
    saveLogLink.setVisible (hasError);

    setSize (width, hasError ? errorBox.getHeight() + errorHeightToDialogHeight : heightWithoutError);

    if (isShown())
    {
        // setSize keeps the top left corner, so without this a growing dialog would extend only
        // downwards.
        setCentrePosition (getWrapper().getLocalBounds().getCentre());
        // The panel's shadow is drawn by the wrapper, outside the panel's own area.
        getWrapper().repaint();
    }
}

//==============================================================================
void ModalLogin::submit()
{
    // Both checks return before the dialog is disabled, so the user can correct the input at once.
    if (! isPlausibleEmail (getEmail()))
    {
        setError ("You must enter a valid email address");
        return;
    }

    if (getPassword().length() < 8)
    {
        setError ("You must enter a valid password");
        return;
    }

    // Disabled before the callback, so that an answer given inside onSubmit can enable the dialog
    // again and is not overwritten afterwards. Nothing in this class enables it again after a
    // submit; whoever handles onSubmit has to, on failure too.
    setEnabled (false);
    setError ({});

    if (onSubmit != nullptr)
        onSubmit();
}

void ModalLogin::revealPassword (bool shouldReveal)
{
    // Hidden again, the password shows stars rather than the bullets it started with.
    passwordField.getEditor().setPasswordCharacter (shouldReveal ? 0 : (juce::juce_wchar) '*');
}

void ModalLogin::saveSupportFile()
{
    // Asking for the name creates the log window if there is none yet; it stays hidden.
    Logging::getInstance()->saveSupportFile (getLogWindow (*this).getName(), false);
}

void ModalLogin::buttonClicked (juce::Button* button)
{
    if (button == &submitButton)
        submit();
    else if (button == &saveLogLink)
        saveSupportFile();
    else if (button == &revealButton)
        revealPassword (revealButton.getToggleState());
}

bool ModalLogin::keyPressed (const juce::KeyPress& key)
{
    // A disabled parent makes the button count as disabled too, so Return cannot submit a second
    // time while the dialog waits. Returning false passes the key on.
    if (key != juce::KeyPress::returnKey || ! submitButton.isEnabled())
        return false;

    submit();
    return true;
}

void ModalLogin::enablementChanged()
{
    if (! isEnabled())
    {
        waitCover.setMessage (waitText);
        waitCover.setVisible (true);
        // The cover must lie above the fields; false keeps it from taking the focus.
        waitCover.toFront (false);
        return;
    }

    waitCover.setVisible (false);

    // A component that is not on screen cannot take the keyboard focus.
    if (! isShowing())
        return;

    if (errorBox.getText().isNotEmpty())
        errorBox.grabKeyboardFocus();
    else
        focusFirstControl();
}

//==============================================================================
void ModalLogin::paint (juce::Graphics& g)
{
    // The base class paints first, so the icon and captions land on top of it.
    Modal::paint (g);

    const auto base = getBaseColour();

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        const juce::Rectangle<float> iconArea ((float) (width / 2 - userIconSide / 2), (float) userIconTop,
                                               (float) userIconSide, (float) userIconSide);
        g.setColour (base.interpolatedWith (juce::Colours::white, 0.3f));
        g.fillPath (solvi->getIconPath (Icons::loginUserCircle, iconArea));
    }

    g.setColour (base.contrasting (0.5f));
    g.setFont (getBaseFont (captionHeight));

    const std::pair<juce::Component*, const char*> captions[] = { { &emailField, "Email" },
                                                                  { &passwordField, "Password" } };
    // Each caption sits in a strip of 24 directly above its field, at 276 for the email and 376
    // for the password, and moves along with the field.
    for (const auto& [field, caption] : captions)
        g.drawText (caption, field->getBounds().withY (field->getY() - captionStrip).withHeight (captionStrip),
                    juce::Justification::topLeft, true);
}

void ModalLogin::resized()
{
    // The error box and its link are not placed here: their position depends on the message, so
    // setError does it.
    emailField.setBounds (margin, emailTop, innerWidth, fieldHeight);
    passwordField.setBounds (margin, passwordTop, innerWidth, fieldHeight);
    layoutButtonRow();
    waitCover.setBounds (getLocalBounds());
}
} // namespace Solvi
