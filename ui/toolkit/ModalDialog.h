// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/Modal.h"

#include <functional>

namespace Solvi
{
/** A message panel with a title, a text in which "*" marks emphasis, optional extra
    components and up to four buttons; the last button is the default one. */
class ModalDialog : public Modal
{
public:
    /** A button of the bottom row, drawn by the look and feel's dialog visuals. */
    class DialogButton : public juce::TextButton
    {
    public:
        DialogButton() = default;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    static constexpr int maximumButtons = 4;
    static constexpr int buttonHeight = 35;
    static constexpr float textHeight = 28.0f;

    ModalDialog();
    ModalDialog (const juce::String& title, const juce::String& text, const juce::StringArray& labels);
    ~ModalDialog() override;

    //==============================================================================
    /** Replaces title, text, buttons and the function told the index of a pressed button. */
    void setContent (const juce::String& title, const juce::String& text, const juce::StringArray& labels,
                     std::function<void (int)> resultCallback);

    /** Adds a component below the text; with `keep` false the dialog owns and deletes it. */
    void addComponent (juce::Component* component, bool keep);
    juce::ComboBox* addComboBox (const juce::String& name, const juce::StringArray& items, int width, int height);
    juce::ComboBox* findComboBox (const juce::String& name) const;
    void addSpacer (int height);
    void removeComponent (juce::Component* component);
    void clearComponents();

    void setMargins (int horizontal, int vertical)      { marginX = horizontal; marginY = vertical; }

    /** Called at the start of every layout, so owners can size their extras to the parent. */
    std::function<void()> onLayout;

    //==============================================================================
    void show (juce::Component& parent) override;

    /** Shows the dialog; a press hides it and then calls `callback` with the button's index.
        The callback keeps what it captures alive until then. */
    void show (juce::Component& parent, std::function<void (int)> callback);

    void hide() override;

    /** Press the button at `index` as the user would. */
    void pressButton (int index);

    //==============================================================================
    const juce::String& getTitle() const noexcept       { return title; }
    const juce::String& getText() const noexcept        { return text; }
    const juce::StringArray& getLabels() const noexcept { return labels; }
    int getNumButtons() const noexcept                  { return buttons.size(); }
    DialogButton& getButton (int index)                 { return dialogButtons[(size_t) index]; }
    const juce::TextLayout& getTextLayout() const       { return textLayout; }
    juce::Rectangle<float> getTextArea() const;

    /** The text split at "*" outside double quotes, alternating plain and emphasised pieces. */
    static juce::AttributedString emphasise (const juce::String& text, const juce::Font& font,
                                             juce::Colour normal, juce::Colour emphasis);

    void layout();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

protected:
    void parentSizeChanged() override { layout(); }

private:
    struct Extra
    {
        juce::Component* component;
        bool keep;
    };

    void deleteExtra (const Extra& extra);
    int extrasTop (int textBlockHeight) const;
    static int buttonRowHeight() { return buttonRowInset + buttonHeight; }

    /** Vertical gaps: panel margin to text, text to extras, extras to the button row. */
    static constexpr int textTop = 40, textToExtras = 40, extrasToButtons = 24;

    juce::String title, text;
    juce::StringArray labels;
    std::array<DialogButton, maximumButtons> dialogButtons;
    std::function<void (int)> resultCallback;
    std::vector<Extra> extras;
    int marginX = 80, marginY = 80;
    juce::TextLayout textLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalDialog)
};
} // namespace Solvi
