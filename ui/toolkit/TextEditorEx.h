// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Solvi
{
/** A single-line text editor that gives its focus away when the user clicks elsewhere, and
    whose font follows its height. */
class TextEditorEx : public juce::TextEditor
{
public:
    explicit TextEditorEx (const juce::String& name = {});
    ~TextEditorEx() override;

    //==============================================================================
    /** False makes the look and feel skip the editor's background and outline. */
    void setDrawingBackground (bool shouldDraw)                 { drawBackground = shouldDraw; repaint(); }
    bool isDrawingBackground() const noexcept                   { return drawBackground; }

    /** While true (the default) the font is re-made from the height on every resize, until a
        font is set explicitly. */
    void setFontFollowsHeight (bool shouldFollow)               { fontFollowsHeight = shouldFollow; resized(); }

    /** Makes the editor focusable whatever the look and feel says. */
    void setAlwaysFocusable (bool shouldBe)                     { alwaysFocusable = shouldBe; updateFocusability(); }

    /** The screen area in which a click does not take the focus away; the editor by default. */
    void setInsideArea (std::function<juce::Rectangle<int>()> area) { insideArea = std::move (area); }
    juce::Rectangle<int> getInsideArea() const;

    /** Selects the whole text whenever the editor gains focus. */
    void setSelectAllOnFocus (bool shouldSelect)                { selectAllOnFocus = shouldSelect; }

    /** Sets the font and stops the font from following the height. */
    void setExplicitFont (const juce::Font& font);

    //==============================================================================
    void resized() override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    class ClickoutSideListener;

    void updateFocusability();
    void clickedAt (juce::Point<int> screenPosition);

    std::unique_ptr<ClickoutSideListener> clickOutside;
    std::function<juce::Rectangle<int>()> insideArea;
    bool fontFollowsHeight = true;
    bool fontSetExplicitly = false;
    bool drawBackground = true;
    bool alwaysFocusable = false;
    bool selectAllOnFocus = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditorEx)
};
} // namespace Solvi
