// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/IconEffects.h"

#include "ui/toolkit/ImageBlur.h"

namespace Solvi
{
namespace
{
    /** Calls `change` with every pixel's straight (not premultiplied) colour. */
    template <typename Change>
    void forEachPixel (juce::Image& image, Change&& change)
    {
        // The pixel data is changed in place, so every juce::Image handle that shares it sees the
        // result; a caller that needs the old pixels must pass a copy.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.setPixelColour (x, y, change (pixels.getPixelColour (x, y)));
    }

    juce::uint8 clampChannel (float value)
    {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (value));
    }
} // namespace

void adjustContrast (juce::Image& image, float amount)
{
    // An amount of 20 gives 1.2² = 1.44, so a channel of 200 moves away from mid grey to 232,
    // while 0 leaves it alone.
    const auto factor = std::pow ((100.0f + amount) / 100.0f, 2.0f);
    const auto channel = [factor] (juce::uint8 c) { return clampChannel (((c / 255.0f - 0.5f) * factor + 0.5f) * 255.0f); };

    forEachPixel (image, [&] (juce::Colour c)
    {
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    });
}

void adjustBrightness (juce::Image& image, float amount)
{
    const auto offset = amount / 100.0f * 255.0f;
    const auto channel = [offset] (juce::uint8 c) { return clampChannel (c + offset); };

    forEachPixel (image, [&] (juce::Colour c)
    {
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    });
}

void greyMultiply (juce::Image& image, juce::Colour colour, float alphaFactor)
{
    // An image without an alpha channel keeps the alpha it reports, and only its colours change.
    const bool scaleAlpha = image.hasAlphaChannel();

    forEachPixel (image, [&] (juce::Colour c)
    {
        // The weights add up to 1, so white stays 255 and the multiply turns it into exactly
        // `colour`, while black stays black.
        const auto grey = 0.299f * c.getRed() + 0.587f * c.getGreen() + 0.114f * c.getBlue();
        const auto alpha = scaleAlpha ? clampChannel (c.getAlpha() * alphaFactor) : c.getAlpha();
        return juce::Colour (clampChannel (grey * colour.getRed() / 255.0f), clampChannel (grey * colour.getGreen() / 255.0f),
                             clampChannel (grey * colour.getBlue() / 255.0f), alpha);
    });
}

juce::Image dropShadow (const juce::Image& source, int radius)
{
    // The image must start cleared, because drawing the source leaves the margin untouched. With a
    // radius of 60, a 100 × 100 icon gets a 220 × 220 shadow.
    juce::Image shadow (juce::Image::ARGB, source.getWidth() + 2 * radius, source.getHeight() + 2 * radius, true);

    {
        juce::Graphics g (shadow);
        g.drawImageAt (source, radius, radius);
    }

    blurImage (shadow, radius);
    return shadow;
}

std::array<juce::Image, 6> deriveIconImages (const juce::Image& icon, int shadowRadius)
{
    std::array<juce::Image, 6> images;
    images[0] = icon;

    images[1] = icon.createCopy();
    adjustContrast (images[1], 20.0f);

    images[2] = icon.createCopy();
    greyMultiply (images[2], juce::Colour (0xff94aac2), 0.66f);

    // This starts from the already grey image, and the order matters: a channel of 100 becomes 126
    // and then 125, whereas contrast first would make it 88 and then about 114.
    images[3] = images[2].createCopy();
    adjustBrightness (images[3], 10.0f);
    adjustContrast (images[3], 20.0f);

    images[4] = dropShadow (images[0], shadowRadius);
    // Image 2 already has its alpha reduced, so this shadow comes out fainter than the one of
    // image 0.
    images[5] = dropShadow (images[2], shadowRadius);
    return images;
}
} // namespace Solvi
