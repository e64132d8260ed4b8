// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Solvi
{
/** The largest SVG text read from outside, and the deepest nesting and the most elements
    it may have: far beyond any icon or logo, far below what the framework's recursive XML
    and SVG readers can take on a thread's stack or in reasonable time. */
inline constexpr size_t maximumSvgBytes = 4 * 1024 * 1024;
inline constexpr int maximumSvgDepth = 64;
inline constexpr int maximumSvgElements = 100000;

/** The largest number, coordinate or otherwise, an SVG from outside may hold: a hundred
    times an icon's usual drawing area, far below where whole-pixel coordinates overflow. */
inline constexpr double maximumSvgNumber = 100000.0;

/** Parses an SVG that came from outside. Its nesting is measured on the text before the
    framework's parser sees it; document types (entities) are refused; only drawing
    elements are kept, so that no reference (`use`, clip paths) can loop or multiply and no
    embedded or linked picture bypasses the size-checked decoders; a number beyond
    maximumSvgNumber refuses it. Null when refused. */
std::unique_ptr<juce::Drawable> parseSvg (const void* data, size_t size);
} // namespace Solvi
