// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/toolkit/IconCache.h"

#include "SolviResources.h"

namespace Solvi::IconCache
{
namespace
{
    // Turns icon names into outlines and remembers the latest one for each key. sourceFor() splits
    // a name into key and SVG text; getPath() returns the stored outline if area and placement
    // match, and otherwise parses, fits and stores it through getDrawable(). The map is shared by
    // all callers and has no lock, so calls have to stay on one thread.
    struct Entry
    {
        juce::Rectangle<float> area;
        juce::RectanglePlacement placement;
        juce::Path outline;
    };

    struct Cache
    {
        juce::HashMap<juce::String, Entry> entries { 101 };
    };

    Cache& cache()
    {
        static Cache instance;
        return instance;
    }

    struct Source
    {
        juce::String key, svg;
    };

    juce::String embeddedSvg (const juce::String& fileName)
    {
        // The two resource lists run in parallel: the index of the matching file name gives the
        // name to load by.
        for (int i = 0; i < SolviResources::namedResourceListSize; ++i)
        {
            if (fileName == SolviResources::originalFilenames[i])
            {
                int size = 0;
                const auto* data = SolviResources::getNamedResource (SolviResources::namedResourceList[i], size);
                return juce::String::fromUTF8 (data, size);
            }
        }

        return {};
    }

    Source sourceFor (const juce::String& name)
    {
        if (name.startsWith ("inline:"))
        {
            // Skips the 7 characters of the prefix. Only the first slash separates, so
            // "menu/<svg>…</svg>" gives the key "menu" and leaves the slashes in the SVG alone.
            // Without a slash the SVG is empty and the icon counts as unknown.
            const auto rest = name.substring (7);
            return { rest.upToFirstOccurrenceOf ("/", false, false), rest.fromFirstOccurrenceOf ("/", false, false) };
        }

        return { name, embeddedSvg (name) };
    }
} // namespace

std::unique_ptr<juce::Drawable> getDrawable (const juce::String& name)
{
    const auto source = sourceFor (name);
    if (source.svg.isEmpty())
        return {};

    return juce::Drawable::createFromImageData (source.svg.toRawUTF8(), source.svg.getNumBytesAsUTF8());
}

juce::Path getPath (const juce::String& name, juce::Rectangle<float> area, juce::RectanglePlacement placement)
{
    const auto source = sourceFor (name);
    auto& entries = cache().entries;

    // Checked first because getReference() would add an empty entry for a missing key.
    if (entries.contains (source.key))
    {
        const auto& entry = entries.getReference (source.key);
        if (entry.area == area && entry.placement == placement)
            return entry.outline;
    }

    auto drawable = getDrawable (name);
    if (drawable == nullptr)
        return {};

    auto outline = drawable->getOutlineAsPath();
    // The icons are drawn as separate shapes with holes; even-odd filling keeps the holes.
    outline.setUsingNonZeroWinding (false);
    outline.applyTransform (placement.getTransformToFit (drawable->getDrawableBounds(), area));

    // Replaces the key's earlier entry, so asking for 24 by 24 after 16 by 16 drops the smaller
    // outline.
    entries.set (source.key, { area, placement, outline });
    return outline;
}

void clear()
{
    cache().entries.clear();
}

int size()
{
    return cache().entries.size();
}
} // namespace Solvi::IconCache
