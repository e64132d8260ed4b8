// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_Avatar.h"

#include "ui/toolkit/Icons.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/PictureFile.h"

// Draws a ring with the picture clipped to a circle inside it, or a figure while there is no
// picture. loadAvatar prepares a normal and a fainter image and asks for a repaint; paintButton
// only chooses between them, so hovering costs no image processing.
GUI_Avatar::GUI_Avatar()
    : juce::Button ("user menu")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
    setSize (49, 49);
}

void GUI_Avatar::loadAvatar (const juce::File& pictureFile)
{
    const auto picture = Solvi::loadPictureFile (pictureFile);
    // Twice the button's width is asked for, 98 for a width of 49. A failed load clears the
    // earlier picture.
    normal = picture != nullptr ? Solvi::pictureToImage (*picture, getWidth() * 2) : juce::Image();
    // Images share their pixels when assigned, so without a real copy the fading below would fade
    // the normal picture too.
    highlighted = normal.isValid() ? normal.createCopy() : juce::Image();

    if (highlighted.isValid())
        highlighted.multiplyAllAlphas (0.8f);

    repaint();
}

void GUI_Avatar::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Palette::text);
    g.drawEllipse (bounds.reduced (1.0f), 2.0f);

    const auto inner = bounds.reduced (5.0f);
    const auto& picture = shouldDrawButtonAsHighlighted ? highlighted : normal;

    if (picture.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path circle;
        circle.addEllipse (inner);
        g.reduceClipRegion (circle);
        g.drawImage (picture, inner, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        return;
    }

    // No picture yet (signed out, or the server sent none): the plain figure in its place.
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (shouldDrawButtonAsHighlighted ? Palette::text.brighter (0.2f) : Palette::text);
        // The inner circle is 39 wide; taking 7.8 off each side leaves 23.4 for the figure.
        g.fillPath (solvi->getIconPath (Solvi::Icons::solidUser, inner.reduced (inner.getWidth() * 0.2f)));
    }
}
