// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_ProxyChoice.h"

#include "diagnostics/Logging.h"
#include "products/StoredProxy.h"
#include "settings/JsonFile.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace
{
// In the order of the box's items, from 1.
const Solvi::ProxyChoice::Mode modes[] = { Solvi::ProxyChoice::Mode::system, Solvi::ProxyChoice::Mode::none, Solvi::ProxyChoice::Mode::manual };
// Matched to modes by index: the constructor walks modes and reads the text at the same position,
// so an entry added to or moved in one array needs the same change in the other.
const char* const modeTexts[] = { "System", "None", "Manual" };

// The red of a field whose text is refused.
const juce::Colour refusedOutline { 0xffe05252 };
} // namespace

// Fills the controls from the stored choice without sending change notifications, so building the
// component stores nothing. The closing showManualFields() call sets which fields start out
// enabled.
GUI_ProxyChoice::GUI_ProxyChoice (Solvi::JsonFile& s) : settings (s)
{
    const auto stored = StoredProxy::load (settings);

    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, Palette::text);
    label.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 13.0f));
    addAndMakeVisible (label);

    for (int i = 0; i < (int) std::size (modes); ++i)
    {
        // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected"; shownChoice()
        // takes the 1 off again.
        modeBox.addItem (modeTexts[i], i + 1);
        if (modes[i] == stored.mode)
            modeBox.setSelectedId (i + 1, juce::dontSendNotification);
    }
    modeBox.setTitle ("Proxy");
    modeBox.setTooltip ("System: the proxy variables, else the desktop's proxy settings. None: always direct.");
    modeBox.onChange = [this] { modeChosen(); };
    addAndMakeVisible (modeBox);

    const std::pair<Solvi::TextEditorEx*, const char*> fields[] = {
        { &addressField, "http://proxy:3128" }, { &userField, "User (optional)" }, { &passwordField, "Password" }
    };
    for (auto& [field, hint] : fields)
    {
        field->setTextToShowWhenEmpty (hint, Palette::text.withAlpha (0.5f));
        field->setTitle (hint);
        // The size of the boxes' texts beside it, not the height of the row.
        field->setExplicitFont (Solvi::LookAndFeel::fontFor (*this, 400, 14.0f));
        // Return and loss of focus both commit the text, often one after the other; fieldsEdited()
        // ignores the second because the choice then equals the stored one.
        field->onReturnKey = [this] { fieldsEdited(); };
        field->onFocusLost = [this] { fieldsEdited(); };
        addAndMakeVisible (field);
    }
    addressField.setText (settings.get ("/proxy/address", juce::String()), false);
    userField.setText (stored.user, false);
    passwordField.setText (stored.password, false);
    passwordField.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    showManualFields();
}

Solvi::ProxyChoice GUI_ProxyChoice::shownChoice() const
{
    // Id 3 gives index 2, manual. With nothing selected the id is 0, and the clamp turns -1 into
    // index 0, system, instead of reading before the array.
    const auto index = juce::jlimit (0, (int) std::size (modes) - 1, modeBox.getSelectedId() - 1);
    const auto user = userField.getText().trim();
    // Without a user name the password is left out of the choice, though its text stays in the
    // field.
    return { modes[index], addressField.getText().trim(), user, user.isNotEmpty() ? passwordField.getText() : juce::String() };
}

void GUI_ProxyChoice::showManualFields()
{
    const auto manual = shownChoice().mode == Solvi::ProxyChoice::Mode::manual;
    for (auto* field : { &addressField, &userField, &passwordField })
        field->setEnabled (manual);
    // Narrows what the loop just set, so it has to come after it: the password also needs a user
    // name.
    passwordField.setEnabled (manual && userField.getText().trim().isNotEmpty());
}

void GUI_ProxyChoice::modeChosen()
{
    showManualFields();
    fieldsEdited();
}

void GUI_ProxyChoice::fieldsEdited()
{
    showManualFields();
    const auto choice = shownChoice();

    // A manual proxy is only taken with an address that can name one; the choice in force
    // stays meanwhile, and the field says why.
    const auto refused = choice.mode == Solvi::ProxyChoice::Mode::manual && ! Solvi::ProxyChoice::isUsableAddress (choice.address);
    // Leaving manual mode clears the red outline too, since only a manual choice can be refused.
    addressField.setColour (juce::TextEditor::outlineColourId, refused ? refusedOutline : juce::Colours::transparentBlack);
    addressField.repaint();
    if (refused || choice == StoredProxy::load (settings))
        return;

    // The stored settings are what gets applied, so this waits for a successful store.
    if (StoredProxy::store (settings, choice))
        StoredProxy::apply (settings);
}

void GUI_ProxyChoice::resized()
{
    auto area = getLocalBounds();
    auto row = area.removeFromTop (24);
    modeBox.setBounds (row.removeFromRight (150));
    label.setBounds (row);

    // At a width of 500 the second row gives 150 each to password and user, two gaps of 8, and the
    // remaining 184 to the address. Both rows with the gap between them take 59 pixels of height.
    area.removeFromTop (11);
    row = area.removeFromTop (24);
    passwordField.setBounds (row.removeFromRight (150));
    row.removeFromRight (8);
    userField.setBounds (row.removeFromRight (150));
    row.removeFromRight (8);
    addressField.setBounds (row);
}
