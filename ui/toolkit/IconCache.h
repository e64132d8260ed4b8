// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Solvi
{
/** Named vector icons, parsed from SVG once per key and kept as outlines.

    A name is either "inline:" + key + "/" + SVG text, or the file name of an embedded SVG
    resource. The outline fitted into an area is reused as long as the same area and
    placement are asked for, so repainting does not parse SVG again. */
namespace IconCache
{
    /** The icon's outline fitted into `area`; empty when the icon is unknown. */
    juce::Path getPath (const juce::String& name, juce::Rectangle<float> area, juce::RectanglePlacement placement);

    /** The icon as a drawable of its own size; none when the icon is unknown. */
    std::unique_ptr<juce::Drawable> getDrawable (const juce::String& name);

    /** Forgets every cached outline. */
    void clear();

    /** How many outlines are cached at the moment. */
    int size();
} // namespace IconCache
} // namespace Solvi
