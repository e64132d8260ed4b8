// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_DownloadWindowRow.h"

#include "products/DownloadWindow.h"
#include "settings/JsonFile.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Shows the stored download window as a switch and two time fields, and writes it back after an
// edit whenever both times parse. The constructor fills the controls from the settings before
// connecting them; from then on a click or a text change goes through store(), which reads all
// three controls together.
GUI_DownloadWindowRow::GUI_DownloadWindowRow (Solvi::JsonFile& s)
    : settings (s)
{
    const auto window = DownloadWindow::read (settings);
    toggle.setToggleState (window.enabled, juce::dontSendNotification);
    toggle.onClick = [this] { store(); };
    // Added before the fields and the label, so that these lie above the switch where their bounds
    // overlap in resized().
    addAndMakeVisible (toggle);

    const std::pair<juce::TextEditor*, int> fields[] = { { &start, window.startMinute }, { &end, window.endMinute } };
    for (const auto& [field, minute] : fields)
    {
        field->setColour (juce::TextEditor::textColourId, Palette::text);
        field->setText (DownloadWindow::formatTime (minute), juce::dontSendNotification);
        field->setInputRestrictions (5, "0123456789:");
        field->setJustification (juce::Justification::centred);
        field->setFont (Solvi::LookAndFeel::fontFor (*this, 500, 13.0f));
        field->onTextChange = [this] { store(); };
        addAndMakeVisible (*field);
    }
    start.setTitle ("Download window start");
    end.setTitle ("Download window end");

    between.setBorderSize ({});
    between.setJustificationType (juce::Justification::centred);
    between.setColour (juce::Label::textColourId, Palette::text);
    between.setFont (Solvi::LookAndFeel::fontFor (*this, 500, 13.0f));
    addAndMakeVisible (between);
}

void GUI_DownloadWindowRow::store()
{
    const auto from = DownloadWindow::parseTime (start.getText());
    const auto to = DownloadWindow::parseTime (end.getText());

    // Both fields are coloured before the early return, so one that parses again loses its red
    // even while the other still does not.
    for (const auto& [field, valid] : { std::pair { &start, from.has_value() }, std::pair { &end, to.has_value() } })
        field->applyColourToAllText (valid ? Palette::text : juce::Colour (0xffff662a));

    // A half-typed time keeps the window stored before it.
    if (! from || ! to)
        return;

    DownloadWindow { toggle.getToggleState(), *from, *to }.write (settings);
    settings.save();
}

void GUI_DownloadWindowRow::resized()
{
    // The switch spans the row like the ones above it, its knob at the right end; the
    // times stand left of the knob.
    toggle.setBounds (getLocalBounds().withSizeKeepingCentre (getWidth(), 20));
    // In a row 400 wide the end field spans 284 to 340, the label 248 to 284 and the start field
    // 192 to 248.
    auto row = getLocalBounds().withTrimmedRight (60);
    end.setBounds (row.removeFromRight (56));
    between.setBounds (row.removeFromRight (36));
    start.setBounds (row.removeFromRight (56));
}
