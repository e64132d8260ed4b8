// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_SearchBox.h"

#include "ui/toolkit/FocusHighlighter.h"
#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Joins a single-line editor and a clear button into one rounded field. The button and Escape only
// empty the editor; the change then comes back through textEditorTextChanged(), like typed text,
// which shows or hides the button and calls onTextChange. The editor is made transparent, so
// paint() draws the background and the focus outline for it.
GUI_SearchBox::GUI_SearchBox()
{
    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centredLeft);
    editor.setDrawingBackground (false);
    editor.setColour (juce::TextEditor::textColourId, Palette::text);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setTextToShowWhenEmpty ("search all expansions", Palette::text.withMultipliedAlpha (0.5f));
    editor.setAlwaysFocusable (true);
    editor.addListener (this);
    addAndMakeVisible (editor);

    clearButton.setIconName (Solvi::Icons::deleteEntry);
    clearButton.setColour (Solvi::PathButton::iconOffColourId, Palette::text);
    clearButton.setColour (Solvi::PathButton::iconOffOverColourId, Palette::text.brighter (0.2f));
    // The true asks for a change notification; without it the button would stay visible and the
    // owner would not hear that the text is gone.
    clearButton.onClick = [this] { editor.setText ({}, true); };
    addChildComponent (clearButton);
}

GUI_SearchBox::~GUI_SearchBox()
{
    editor.removeListener (this);
}

void GUI_SearchBox::textEditorTextChanged (juce::TextEditor&)
{
    clearButton.setVisible (editor.getText().isNotEmpty());

    // The callback is optional and may be unset.
    if (onTextChange != nullptr)
        onTextChange (editor.getText());
}

void GUI_SearchBox::paint (juce::Graphics& g)
{
    g.setColour (Palette::separator);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    // The field draws no outline of its own, and the focus rings skip text fields.
    if (editor.hasKeyboardFocus (false))
    {
        g.setColour (findColour (Solvi::FocusHighlighter::innerRingColourId));
        // Inset by 1 so that the 2 px stroke, centred on its path, lies wholly inside the
        // component and is not clipped.
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
    }

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (Palette::text);
        g.fillPath (solvi->getIconPath (Solvi::Icons::magnifier, { 30.0f, 15.5f, 16.0f, 16.0f }));
    }
}

void GUI_SearchBox::resized()
{
    editor.setBounds (62, 10, 409, 27);
    // Hangs from the right edge, while the editor's bounds are fixed: at a width of 520 the button
    // spans 480 to 500, clear of the editor's end at 471.
    clearButton.setBounds (getWidth() - 20 - 20, 15, 20, 20);
}
