// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/GUI_DiskSpace.h"

#include "common/ByteFormat.h"
#include "platform/VolumeProbe.h"
#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

namespace
{
// Draws how full one drive is, from family sizes pushed in by the owner and drive totals measured
// on a thread of their own. Setters only store, mark dirty and ask for a repaint. The next paint
// or tooltip request starts the probe through readSizesIfDirty, and its result comes back on the
// message thread in sizesMeasured, which stores it and repaints. Until then both work with the
// figures held so far.
juce::String sizeText (juce::int64 bytes)
{
    return Solvi::formatBytes (bytes, 1000, 1, true);
}

const juce::Colour otherColour = Palette::text.withMultipliedAlpha (0.33f);
} // namespace

void GUI_DiskSpace::setFolder (const juce::File& newFolder)
{
    folder = newFolder;
    markDirty();
}

// A second call for the same family replaces its figure. A family at zero keeps its tooltip line
// but gets no segment or legend entry.
void GUI_DiskSpace::setFamilyBytes (const juce::String& family, juce::int64 bytes)
{
    familyBytes[family] = bytes;
    markDirty();
}

void GUI_DiskSpace::markDirty()
{
    // Nothing is measured here, so several marks before one paint cost a single probe.
    dirty = true;
    repaint();
}

juce::Colour GUI_DiskSpace::familyColour (const juce::String& family)
{
    // Case is ignored: "a" (97) leaves the hue as it is, "n" (110) turns it by 13/26, half the
    // circle. Families with the same first letter share a colour.
    const auto first = (int) family.toLowerCase()[0];
    return Palette::green.withRotatedHue ((float) (first - 97) / 26.0f);
}

void GUI_DiskSpace::readSizesIfDirty()
{
    // One measurement at a time; a mark that comes meanwhile starts the next on arrival.
    if (! dirty || measuring)
        return;

    // Cleared before the launch, not on arrival, so that a mark made during the probe survives it.
    dirty = false;
    measuring = true;

    // A library folder that is not there yet is measured on the drive it will be made on.
    juce::Thread::launch ([volume = folder, safe = juce::Component::SafePointer<GUI_DiskSpace> (this)]
    {
        const auto facts = Solvi::probeVolume (volume);
        // The component may be gone by now, so the pointer is only followed on the message thread,
        // and a late result is dropped.
        juce::MessageManager::callAsync ([safe, facts]
        {
            if (auto* self = safe.getComponent())
                self->sizesMeasured (facts.responding, facts.totalBytes, facts.freeBytes);
        });
    });
}

void GUI_DiskSpace::sizesMeasured (bool responding, juce::int64 total, juce::int64 free)
{
    // Without this the repaint below could not start the probe for a mark that came meanwhile.
    measuring = false;
    measurement = responding ? Measurement::measured : Measurement::notResponding;
    totalBytes = total;
    freeBytes = free;
    repaint();
}

juce::String GUI_DiskSpace::freeText() const
{
    switch (measurement)
    {
        case Measurement::pending:       return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
        case Measurement::notResponding: return "not responding";
        case Measurement::measured:      break;
    }
    return sizeText (freeBytes);
}

juce::int64 GUI_DiskSpace::otherBytes() const
{
    // With 1000 in total, 400 free and families of 250 and 100, 250 is left for other files.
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
    if (measurement != Measurement::measured)
        return text + "Drive: " + freeText();
    return text + "Other Files: " + sizeText (otherBytes()) + "\n" + "Free Space: " + sizeText (freeBytes);
}

void GUI_DiskSpace::paint (juce::Graphics& g)
{
    readSizesIfDirty();

    const auto width = (float) getWidth();
    const auto other = otherBytes();
    // The total is 0 until a measurement arrives, which would otherwise divide by zero.
    const auto share = [this, width] (juce::int64 bytes) { return totalBytes > 0 ? (float) bytes * width / (float) totalBytes : 0.0f; };

    const auto bar = getLocalBounds().removeFromTop (juce::jmin (getHeight(), 20)).toFloat();
    const auto font = Solvi::LookAndFeel::fontFor (*this, 500, 14.0f);
    g.setFont (font);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (bar, 4.0f);
        // The segments are plain rectangles; the clip rounds the bar's ends and is lifted again
        // before the legend.
        g.reduceClipRegion (outline);

        auto x = 0.0f;
        const auto fillSegment = [&] (float segmentWidth, juce::Colour colour)
        {
            // The 2 pixel minimum below could push the sum past the bar's end, so each segment is
            // cut to the room left.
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
        g.drawText (freeText(), freeArea, juce::Justification::centred, true);
    }

    // A height of 30 leaves 10 pixels for the legend, 20 or less leaves none.
    auto legend = getLocalBounds().removeFromBottom (juce::jmax (0, juce::jmin (getHeight() - 20, 20)));
    const auto legendItem = [&] (const juce::String& name, juce::Colour colour)
    {
        // Each item cuts its cells off the left of what remains, so the call order is the order on
        // screen.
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
