// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_DiskSpace.h"

#include "common/ByteFormat.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace
{
juce::String sizeText (juce::int64 bytes)
{
    return Solvi::formatBytes (bytes, 1000, 1, true);
}

/** A library folder that is not there yet is measured on the drive it will be made on. */
juce::File nearestExisting (juce::File folder)
{
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder;
}

const juce::Colour otherColour = Palette::text.withMultipliedAlpha (0.33f);
} // namespace

void GUI_DiskSpace::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    markDirty();
}

void GUI_DiskSpace::setFamilyBytes (const juce::String& family, juce::int64 bytes)
{
    familyBytes[family] = bytes;
    markDirty();
}

void GUI_DiskSpace::markDirty()
{
    dirty = true;
    repaint();
}

juce::Colour GUI_DiskSpace::familyColour (const juce::String& family)
{
    const auto first = (int) family.toLowerCase()[0];
    return Palette::green.withRotatedHue ((float) (first - 97) / 26.0f);
}

void GUI_DiskSpace::readSizesIfDirty()
{
    if (! dirty)
        return;

    const auto volume = nearestExisting (folder);
    totalBytes = volume.getVolumeTotalSize();
    freeBytes = volume.getBytesFreeOnVolume();
    dirty = false;
}

juce::int64 GUI_DiskSpace::otherBytes() const
{
    auto other = totalBytes - freeBytes;
    for (const auto& [family, bytes] : familyBytes)
        other -= bytes;
    return other;
}

juce::String GUI_DiskSpace::getTooltip()
{
    readSizesIfDirty();

    juce::String text;
    for (const auto& [family, bytes] : familyBytes)
        text << family << ": " << sizeText (bytes) << "\n";
    return text + "Other Files: " + sizeText (otherBytes()) + "\n" + "Free Space: " + sizeText (freeBytes);
}

void GUI_DiskSpace::paint (juce::Graphics& g)
{
    readSizesIfDirty();

    const auto width = (float) getWidth();
    const auto other = otherBytes();
    const auto share = [this, width] (juce::int64 bytes) { return totalBytes > 0 ? (float) bytes * width / (float) totalBytes : 0.0f; };

    const auto bar = getLocalBounds().removeFromTop (juce::jmin (getHeight(), 20)).toFloat();
    const auto font = Solvi::LookAndFeel::fontFor (*this, 500, 14.0f);
    g.setFont (font);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (bar, 4.0f);
        g.reduceClipRegion (outline);

        auto x = 0.0f;
        const auto fillSegment = [&] (float segmentWidth, juce::Colour colour)
        {
            segmentWidth = juce::jmin (segmentWidth, width - x);
            g.setColour (colour);
            g.fillRect (bar.withX (x).withWidth (segmentWidth));
            x += segmentWidth;
        };

        for (const auto& [family, bytes] : familyBytes)
            if (bytes > 0)
                fillSegment (juce::jmax (2.0f, share (bytes)), familyColour (family));
        fillSegment (share (other), otherColour);

        const auto freeArea = bar.withLeft (x);
        g.setColour (Palette::text.withMultipliedAlpha (0.07f));
        g.fillRect (freeArea);
        g.setColour (Palette::text.withMultipliedAlpha (0.8f));
        g.drawText (sizeText (freeBytes), freeArea, juce::Justification::centred, true);
    }

    auto legend = getLocalBounds().removeFromBottom (juce::jmax (0, juce::jmin (getHeight() - 20, 20)));
    const auto legendItem = [&] (const juce::String& name, juce::Colour colour)
    {
        const auto dotCell = legend.removeFromLeft (16);
        g.setColour (colour);
        g.fillEllipse (dotCell.toFloat().withSizeKeepingCentre (6.0f, 6.0f));

        const auto textCell = legend.removeFromLeft (juce::roundToInt (font.getStringWidthFloat (name)) + 10);
        g.setColour (Palette::text.withMultipliedAlpha (0.8f));
        g.drawText (name, textCell, juce::Justification::centredLeft, true);
    };

    for (const auto& [family, bytes] : familyBytes)
        if (bytes > 0)
            legendItem (family, familyColour (family));
    legendItem ("Other", otherColour);
}
