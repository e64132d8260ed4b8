// SPDX-License-Identifier: GPL-3.0-or-later
// SVG icons and logos from outside, parsed by the program's guarded reader and drawn into a
// 64 by 64 picture, as the program renders icons.
#include "common/SvgImage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto drawable = Solvi::parseSvg (data, size))
    {
        juce::Image icon (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (icon);
        drawable->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    return 0;
}
