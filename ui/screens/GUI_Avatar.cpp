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
    picture = Solvi::loadPictureFile (pictureFile);
    imageScale = 0.0f;
    repaint();
}

void GUI_Avatar::prepareImages (float scale)
{
    if (scale == imageScale)
        return;

    // A vector picture is drawn at the display's resolution, and at least twice the
    // button's size, which keeps its edge smooth where the circle cuts it.
    imageScale = scale;
    const auto size = juce::roundToInt (std::ceil ((float) getWidth() * juce::jmax (2.0f, scale)));
    normal = picture != nullptr ? Solvi::pictureToImage (*picture, size) : juce::Image();
    highlighted = normal.isValid() ? normal.createCopy() : juce::Image();

    if (highlighted.isValid())
        highlighted.multiplyAllAlphas (0.8f);
}

void GUI_Avatar::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Palette::text);
    g.drawEllipse (bounds.reduced (1.0f), 2.0f);

    const auto inner = bounds.reduced (5.0f);
    prepareImages (g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto& image = shouldDrawButtonAsHighlighted ? highlighted : normal;

    if (image.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path circle;
        circle.addEllipse (inner);
        g.reduceClipRegion (circle);
        g.drawImage (image, inner, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        return;
    }

    // No picture yet (signed out, or the server sent none): the plain figure in its place.
    if (auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (shouldDrawButtonAsHighlighted ? Palette::text.brighter (0.2f) : Palette::text);
        g.fillPath (solvi->getIconPath (Solvi::Icons::solidUser, inner.reduced (inner.getWidth() * 0.2f)));
    }
}
