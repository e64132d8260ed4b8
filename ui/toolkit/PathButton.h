// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** A button that shows a named vector icon (or a path) on an optional rounded background. */
class PathButton : public juce::Button
{
public:
    /** Icon and background colours by toggle state and mouse-over. */
    enum ColourIds
    {
        iconOffColourId = 0x3000300,
        iconOffOverColourId = 0x3000301,
        backgroundOffColourId = 0x3000302,
        backgroundOffOverColourId = 0x3000303,
        iconOnColourId = 0x3000304,
        iconOnOverColourId = 0x3000305,
        backgroundOnColourId = 0x3000306,
        backgroundOnOverColourId = 0x3000307
    };

    explicit PathButton (const juce::String& name, const juce::String& iconName = {});

    //==============================================================================
    void setIconName (const juce::String& name)                 { iconName = name; repaint(); }
    void setToggledIconName (const juce::String& name)          { toggledIconName = name; repaint(); }
    void setPath (const juce::Path& newPath)                    { path = newPath; repaint(); }
    void setMargin (float fractionOfHeight)                     { margin = fractionOfHeight; repaint(); }
    void setCornerFactor (float factor)                         { cornerFactor = factor; repaint(); }
    void setSquare (bool shouldBeSquare)                        { square = shouldBeSquare; repaint(); }
    void setStroke (bool shouldStroke, float width = 1.0f)      { stroke = shouldStroke; strokeWidth = width; repaint(); }
    void setIconPlacement (juce::RectanglePlacement placement)  { iconPlacement = placement; repaint(); }

    /** Brightness and saturation of a disabled button's icon, as factors of the enabled ones. */
    void setDisabledFactors (float brightness, float saturation)
    {
        disabledBrightness = brightness;
        disabledSaturation = saturation;
        repaint();
    }

    /** The area the icon is fitted into. */
    juce::Rectangle<float> getIconArea() const;

    /** The icon colour for the current state, shaded when disabled. */
    juce::Colour getIconColour() const;

    //==============================================================================
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;

private:
    void updateFocusability();

    juce::String iconName, toggledIconName;
    juce::Path path;
    float margin = 0.0f;
    float cornerFactor = 1.0f;
    bool square = false;
    bool stroke = false;
    float strokeWidth = 1.0f;
    float disabledBrightness = 0.375f;
    float disabledSaturation = 0.0f;
    juce::RectanglePlacement iconPlacement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathButton)
};
} // namespace Solvi
