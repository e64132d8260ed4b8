// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace Solvi
{
/** The images a product card draws, made from the product's icon:
    0 the icon as loaded; 1 contrast +20; 2 grey scale multiplied with #94AAC2, alpha
    × 0.66; 3 image 2 with brightness +10 and contrast +20; 4 and 5 soft drop shadows
    (`shadowRadius` pixels of blur all around) of images 0 and 2. */
std::array<juce::Image, 6> deriveIconImages (const juce::Image& icon, int shadowRadius = 60);

/** Contrast in percent: the distance from mid grey scaled by ((100 + amount) / 100)². */
void adjustContrast (juce::Image& image, float amount);

/** Brightness in percent of full scale, added to every colour channel. */
void adjustBrightness (juce::Image& image, float amount);

/** Luminance grey scale, then a multiply blend with `colour`, alpha scaled by `alphaFactor`. */
void greyMultiply (juce::Image& image, juce::Colour colour, float alphaFactor);

/** A transparent image 2 × `radius` larger, with `source` drawn in its middle and blurred. */
juce::Image dropShadow (const juce::Image& source, int radius);
} // namespace Solvi
