// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** Softens an image in place with three passes of a separable box blur, which comes close
    to a Gaussian blur of the same radius at a cost that does not grow with the radius.
    Works on ARGB and single-channel images; a radius below 1 leaves the image as it is. */
void blurImage (juce::Image& image, int radius);
} // namespace Solvi
