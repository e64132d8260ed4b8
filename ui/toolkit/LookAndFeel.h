// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/toolkit/Modal.h"

#include <functional>
#include <map>

namespace Solvi
{
/** The maker-wide dark theme: the Inter typefaces by weight, the base colour table, the
    drawing of the common controls and of the modal panel, and the icon service. */
class LookAndFeel : public juce::LookAndFeel_V4,
                    public Modal::LookAndFeelMethods
{
public:
    /** How a weight's typeface is scaled when a font is made from it. */
    struct FontMetrics
    {
        float heightScale = 1.10315f;
        float horizontalScale = 1.0f;
        float extraKerning = -0.02f;
    };

    /** The colour ids of the switch that the framework does not define. */
    enum SwitchColourIds
    {
        switchOffColourId = 0x2000300,
        switchKnobOutlineOnColourId = 0x2000301,
        switchKnobOutlineOffColourId = 0x2000302
    };

    LookAndFeel();
    ~LookAndFeel() override;

    //==============================================================================
    /** A font of the given weight; forwards to the weight-and-height form. */
    virtual juce::Font getFontForWeight (int weight, float height)     { return getFont (weight, height); }

    /** A font of weight 500. */
    virtual juce::Font getFont (float height)                           { return getFont (500, height); }

    /** A font of the typeface registered for `weight` (400 when none is), scaled by its metrics. */
    virtual juce::Font getFont (int weight, float height);

    /** Kept for themes derived from this one; always false here. */
    virtual bool isCompactLayout()                                      { return false; }

    /** Whether small controls take keyboard focus: the focus callback's answer, else false. */
    virtual bool isKeyboardFocusEnabled();

    /** Forgets every cached icon outline. */
    virtual void clearIconCache();

    //==============================================================================
    /** The typeface registered for `weight`, or the weight-400 one when there is none. */
    juce::Typeface::Ptr getTypefaceForWeight (int weight) const;

    /** The metrics of `weight`, or those of weight 400. */
    FontMetrics getMetricsForWeight (int weight) const;

    /** The answer of `isKeyboardFocusEnabled`; empty means false. */
    void setKeyboardFocusCallback (std::function<bool()> callback)      { keyboardFocusCallback = std::move (callback); }

    /** The opacity of a disabled control that asks for it. */
    float getDisabledAlpha() const noexcept                             { return disabledAlpha; }

    /** A named icon's outline fitted into `area`. */
    juce::Path getIconPath (const juce::String& name, juce::Rectangle<float> area,
                            juce::RectanglePlacement placement = juce::RectanglePlacement::centred);

    /** A named icon as a drawable. */
    std::unique_ptr<juce::Drawable> getIconDrawable (const juce::String& name);

    /** The grey a disabled control is drawn in: hue and alpha kept, no saturation, 0.375 of
        the brightness. */
    static juce::Colour disabledGrey (juce::Colour colour);

    /** A font of the component's look and feel when that is one of these, else the
        framework's font of that height. */
    static juce::Font fontFor (juce::Component& component, int weight, float height);

    /** Draws the text in the current font, broken into rows of font height × `lineHeight`
        where it is too wide: a row ends after its last blank (a no-break space counts) or
        "-" (or where it is full, when it has neither). The rows are placed as the justification says, each aligned
        horizontally by it; bottom-aligned text never rises above the area. */
    static void drawWrappedText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification, float lineHeight);

    /** The rows drawWrappedText makes of the text for a width in a font. */
    static juce::StringArray wrapLines (const juce::String& text, const juce::Font& font, float width);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    int getMenuWindowFlags() override                                                        { return 0; }
    void preparePopupMenuWindow (juce::Component&) override;
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) override { return false; }
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override         { return 10; }
    void drawPopupMenuColumnSeparatorWithOptions (juce::Graphics&, const juce::Rectangle<int>& bounds,
                                                  const juce::PopupMenu::Options&) override;
    int getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) override { return 4; }

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override                                  { return getFont (500, 14.0f); }
    int getSliderPopupPlacement (juce::Slider&) override                                    { return 2; }

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver,
                                bool isMouseDown, int columnFlags) override;

    void drawModalBackground (juce::Graphics&, Modal&) override;
    juce::Font getModalFont (float height, int weight) override { return getFont (weight, height); }
    void drawModalButton (juce::Graphics&, juce::Button&, Modal&,
                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    //==============================================================================
    /** The switch position 0..1 of a toggle: an animated switch's own, else on or off. */
    static float switchPosition (juce::ToggleButton&);

    /** The tooltip's text laid out as it is drawn. */
    juce::TextLayout layoutTooltipText (const juce::String& text);

private:
    void registerTypeface (int weight, const char* resourceName);

    std::map<int, juce::Typeface::Ptr> typefaces;
    std::map<int, FontMetrics> metrics;
    std::function<bool()> keyboardFocusCallback;
    float disabledAlpha = 0.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace Solvi
