// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/PathButton.h"
#include "ui/toolkit/TextEditorEx.h"

/** The expansions' search field: a magnifier, the text, and a button that clears it while
    it holds something. Every change of the text is reported; Escape clears the text. While
    the field has the keyboard focus it is outlined in the focus colour. */
class GUI_SearchBox final : public juce::Component,
                            private juce::TextEditor::Listener
{
public:
    GUI_SearchBox();
    ~GUI_SearchBox() override;

    std::function<void (const juce::String&)> onTextChange;

    Solvi::TextEditorEx& getEditor() noexcept       { return editor; }
    Solvi::PathButton& getClearButton() noexcept    { return clearButton; }
    juce::String getText() const                    { return editor.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType) override  { repaint(); }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override   { editor.setText ({}, true); }

    Solvi::TextEditorEx editor { "search" };
    Solvi::PathButton clearButton { "clear search" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_SearchBox)
};
