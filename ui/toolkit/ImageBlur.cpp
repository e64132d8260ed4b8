// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/ImageBlur.h"

#include <vector>

namespace Solvi
{
namespace
{
    /** One box pass over `count` samples of one channel, `stride` bytes apart, edges clamped.
        The samples are copied between `radius` copies of each edge, so that the window
        slides without a bounds check per sample: icons are blurred for every card that
        comes near the view, on the thread that shares the cores with the frames. */
    void boxPass (juce::uint8* data, int count, int stride, int radius, std::vector<int>& scratch)
    {
        scratch.resize ((size_t) (count + 2 * radius + 1));
        auto* padded = scratch.data();
        for (int i = 0; i < radius; ++i)
            padded[i] = data[0];
        for (int i = 0; i < count; ++i)
            padded[radius + i] = data[i * stride];
        for (int i = radius + count; i < count + 2 * radius + 1; ++i)
            padded[i] = data[(count - 1) * stride];

        const auto window = 2 * radius + 1;
        int sum = 0;
        for (int i = 0; i < window; ++i)
            sum += padded[i];

        for (int i = 0; i < count; ++i)
        {
            data[i * stride] = (juce::uint8) (sum / window);
            sum += padded[i + window] - padded[i];
        }
    }
} // namespace

void blurImage (juce::Image& image, int radius)
{
    if (radius < 1 || ! image.isValid())
        return;

    // Three box passes of a third of the radius each spread about as far as the radius asks.
    const auto passRadius = juce::jmax (1, radius / 3);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    std::vector<int> scratch;

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int channel = 0; channel < bitmap.pixelStride; ++channel)
        {
            for (int y = 0; y < bitmap.height; ++y)
                boxPass (bitmap.getLinePointer (y) + channel, bitmap.width, bitmap.pixelStride, passRadius, scratch);

            for (int x = 0; x < bitmap.width; ++x)
                boxPass (bitmap.getPixelPointer (x, 0) + channel, bitmap.height, bitmap.lineStride, passRadius, scratch);
        }
    }
}
} // namespace Solvi
