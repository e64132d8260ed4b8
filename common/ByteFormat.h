// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Byte-size text such as "5 GB" or "1.23 MB".

    The value is divided by `base` while it is at least `base` (eight times at most),
    printed with `decimals` decimals and its unit, and prefixed with "-" when negative.
    With `dropZeroDecimal` a ".0 " in the text becomes " ", so 5.0 GB reads "5 GB".
*/
juce::String formatBytes (juce::int64 bytes, int base = 1000, int decimals = 1,
                          bool dropZeroDecimal = true);
} // namespace Solvi
