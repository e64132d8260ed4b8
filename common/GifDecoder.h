// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** The first frame of a GIF, decoded by a reader of our own: the framework's reads outside
    its tables and buffers on codes and sizes that a damaged or forged file can hold. Every
    code is checked against the table built so far, every colour index against the palette,
    and a screen or frame larger than maximumImagePixels is refused before any pixel memory
    is taken. A file that ends early gives the rows it holds; a null image when there is no
    frame or its data is not LZW. */
juce::Image decodeGif (const void* data, size_t size);
} // namespace Solvi
