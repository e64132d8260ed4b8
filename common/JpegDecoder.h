// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Solvi
{
/** A JPEG decoded by the system's libjpeg with an error handler that leaves the decoder:
    the framework's returns from it instead, and libjpeg then goes on with a broken state
    and crashes on damaged files. The size in the file's header is checked against
    maximumImagePixels before any pixel memory is taken. Grey and colour JPEGs come out as
    RGB; a null image for anything libjpeg refuses (CMYK among them). */
juce::Image decodeJpeg (const void* data, size_t size);
} // namespace Solvi
