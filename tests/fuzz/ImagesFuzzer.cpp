// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the program decodes from outside (product icons, the avatar): PNG, JPEG, GIF
// and WebP, each told by its content and decoded by the size-checked readers, exactly as the
// program loads them.
#include "common/ImageFormats.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Added once however often asked, as the application does at start.
    Solvi::ImageFormats::registerWebP();

    Solvi::ImageFormats::loadFrom (data, size);
    return 0;
}
