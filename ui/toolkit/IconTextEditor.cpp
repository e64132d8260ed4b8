// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/IconTextEditor.h"

#include "ui/toolkit/LookAndFeel.h"

namespace Solvi
{
// Draws one rounded field around an icon, a text editor and an optional component at the right.
// The editor's own background is turned off, so paint() supplies background, focus frame and icon,
// using the editor's colours. resized() reserves a square as wide as the field is high at each end
// that needs one.
IconTextEditor::IconTextEditor (const juce::String& icon, const juce::String& name)
    : juce::Component (name), editor (name), iconName (icon)
{
    editor.setDrawingBackground (false);
    editor.addListener (this);
    addAndMakeVisible (editor);
}

IconTextEditor::~IconTextEditor()
{
    editor.removeListener (this);
}

void IconTextEditor::setTrailingComponent (juce::Component* component)
{
    if (trailing != nullptr)
        removeChildComponent (trailing);

    // Only the pointer is kept and it is never deleted here, so the component must live until it
    // is replaced or removed with nullptr.
    trailing = component;

    if (trailing != nullptr)
        addAndMakeVisible (trailing);

    resized();
}

void IconTextEditor::resized()
{
    const auto h = getHeight();
    // At 200 by 30 the editor starts at x 30 and is 140 wide with a trailing component, 170
    // without.
    editor.setBounds (h, 2, getWidth() - h - (trailing != nullptr ? h : 0), h - 4);

    if (trailing != nullptr)
        trailing->setBounds (getWidth() - h, 0, h, h);
}

void IconTextEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // A negative factor is a radius in pixels, so -6 gives 6; otherwise it is a share of half the
    // height, so 0.2 at height 30 gives 3.
    const auto radius = cornerFactor < 0.0f ? std::abs (cornerFactor) : 0.5f * bounds.getHeight() * cornerFactor;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (bounds, radius);

    if (isEnabled() && editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
        // Moved in by half the line width, so the stroke stays inside the component.
        g.drawRoundedRectangle (bounds.reduced (1.0f), radius, 2.0f);
    }

    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        const auto iconArea = bounds.withWidth (bounds.getHeight()).reduced (bounds.getHeight() * 0.25f);
        g.setColour (editor.findColour (juce::TextEditor::textColourId));
        g.fillPath (solvi->getIconPath (iconName, iconArea));
    }
}
} // namespace Solvi
