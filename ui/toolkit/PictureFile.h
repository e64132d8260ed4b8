// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Solvi
{
/** Reads a picture that came from outside (the image cache, the avatar): SVG when its
    name ends in ".svg", otherwise whatever PNG, JPEG, GIF or WebP its bytes are, each
    through the size-checked readers. A file that cannot be read is deleted and logged, so
    that it is fetched anew instead of failing again at every start; null then, and the
    caller shows its placeholder. */
std::unique_ptr<juce::Drawable> loadPictureFile (const juce::File& file);

/** A picture as pixels: a raster picture as it came, a vector one drawn into a square of
    `size` pixels. */
juce::Image pictureToImage (const juce::Drawable& picture, int size);
} // namespace Solvi
