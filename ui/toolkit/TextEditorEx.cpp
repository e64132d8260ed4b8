// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/TextEditorEx.h"

#include "ui/toolkit/IconTextEditor.h"
#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
/** Sees every mouse press in the application, wherever it lands. */
class TextEditorEx::ClickoutSideListener : public juce::MouseListener
{
public:
    // The editor owns this listener through `clickOutside`, so the reference stays valid for as
    // long as the listener is registered.
    explicit ClickoutSideListener (TextEditorEx& e) : editor (e)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    ~ClickoutSideListener() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        // Screen coordinates are needed because the press may belong to another component with its
        // own origin.
        editor.clickedAt (event.getScreenPosition());
    }

private:
    TextEditorEx& editor;
};

//==============================================================================
TextEditorEx::TextEditorEx (const juce::String& name)
    : juce::TextEditor (name),
      clickOutside (std::make_unique<ClickoutSideListener> (*this))
{
    setMultiLine (false);
    setJustification (juce::Justification::centredLeft);
    updateFocusability();
}

// Defined here because the unique_ptr can only delete ClickoutSideListener where that class is
// complete.
TextEditorEx::~TextEditorEx() = default;

juce::Rectangle<int> TextEditorEx::getInsideArea() const
{
    return insideArea != nullptr ? insideArea() : getScreenBounds();
}

void TextEditorEx::clickedAt (juce::Point<int> screenPosition)
{
    // Each editor hears all presses, so one without the focus drops out before its inside area is
    // worked out.
    if (hasKeyboardFocus (true) && ! getInsideArea().contains (screenPosition))
        giveAwayKeyboardFocus();
}

void TextEditorEx::setExplicitFont (const juce::Font& font)
{
    // From now on resized() returns early, leaving both the font and the indents alone.
    fontSetExplicitly = true;
    applyFontToAllText (font);
}

void TextEditorEx::resized()
{
    juce::TextEditor::resized();

    if (! fontFollowsHeight || fontSetExplicitly)
        return;

    const auto height = (float) getHeight();
    // A height of 30 gives a unit of 3, a font height of 22.5, and indents of 4 at the left and 3
    // at the top, the fractions being cut off.
    const auto unit = (int) std::floor (0.125f * height);

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
        applyFontToAllText (solvi->getFont (500, 0.75f * height));
    else
        applyFontToAllText (juce::Font (0.75f * height));

    setIndents ((int) (1.5f * (float) unit), unit);
}

void TextEditorEx::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);

    if (selectAllOnFocus)
        selectAll();

    // The enclosing field is looked up by type each time, so an editor used on its own simply
    // skips the repaint.
    if (auto* owner = findParentComponentOfClass<IconTextEditor>())
        owner->repaint();
}

void TextEditorEx::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);

    if (auto* owner = findParentComponentOfClass<IconTextEditor>())
        owner->repaint();
}

void TextEditorEx::updateFocusability()
{
    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel());
    // Under another look and feel `solvi` is null, and `alwaysFocusable` alone decides.
    const auto focusable = alwaysFocusable || (solvi != nullptr && solvi->isKeyboardFocusEnabled());
    setWantsKeyboardFocus (focusable);
    setMouseClickGrabsKeyboardFocus (true);
}

void TextEditorEx::lookAndFeelChanged()
{
    juce::TextEditor::lookAndFeelChanged();
    updateFocusability();
}

void TextEditorEx::parentHierarchyChanged()
{
    juce::TextEditor::parentHierarchyChanged();
    // A new parent can bring a different inherited look and feel, so the answer from the
    // constructor may no longer hold.
    updateFocusability();
}
} // namespace Solvi
