// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The usage bar of one drive: a segment per family with content on it, one for the
    drive's other files and the free rest, with a legend below and the figures in the
    tooltip. The drive's sizes are measured again on a thread of their own before the next
    paint once marked dirty: a network drive that stopped answering must not hold up the
    window. Until they arrive the bar shows "…"; a drive whose probe did not answer in time
    shows "not responding". */
class GUI_DiskSpace final : public juce::Component,
                            public juce::TooltipClient
{
public:
    GUI_DiskSpace() = default;

    /** A folder on the drive; it decides which volume is measured. */
    void setFolder (const juce::File& newFolder);
    const juce::File& getFolder() const noexcept { return folder; }

    void setFamilyBytes (const juce::String& family, juce::int64 bytes);
    const std::map<juce::String, juce::int64>& getFamilyBytes() const noexcept { return familyBytes; }

    /** The sizes are read again before the next paint. */
    void markDirty();

    enum class Measurement
    {
        pending,
        measured,
        notResponding
    };
    Measurement getMeasurement() const noexcept { return measurement; }

    /** The colour of a family's segment: the base green, its hue turned by 1/26 for each
        letter the family's first letter lies after "a". */
    static juce::Colour familyColour (const juce::String& family);

    juce::String getTooltip() override;
    void paint (juce::Graphics&) override;

private:
    void readSizesIfDirty();
    void sizesMeasured (bool responding, juce::int64 total, juce::int64 free);
    juce::int64 otherBytes() const;
    juce::String freeText() const;

    juce::File folder;
    bool dirty = true;
    bool measuring = false;
    Measurement measurement = Measurement::pending;
    juce::int64 totalBytes = 0, freeBytes = 0;
    std::map<juce::String, juce::int64> familyBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_DiskSpace)
};
