// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/TextEditorEx.h"

namespace Solvi
{
/** A text field with an icon at its left and an optional square component at its right
    (such as a button that reveals a password). */
class IconTextEditor : public juce::Component,
                       public juce::TextEditor::Listener
{
public:
    explicit IconTextEditor (const juce::String& iconName, const juce::String& name = {});
    ~IconTextEditor() override;

    TextEditorEx& getEditor() noexcept                  { return editor; }
    const juce::String& getIconName() const noexcept    { return iconName; }

    /** A square component at the right end, shown as the second child; none removes it. */
    void setTrailingComponent (juce::Component* component);

    void setCornerFactor (float factor)                 { cornerFactor = factor; repaint(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    TextEditorEx editor;
    juce::String iconName;
    float cornerFactor = 0.2f;
    juce::Component* trailing = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextEditor)
};
} // namespace Solvi
