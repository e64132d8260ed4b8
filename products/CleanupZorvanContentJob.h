// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

/** Brings the flagship synthesizer's presets folder into the current layout: the factory
    presets leave their category folders for "Factory Presets", volume folders lose their
    "Vol." numbering, preset files get the current category codes, and retired skin
    archives beside the folder are deleted. Harmless to repeat: it only changes what is
    still in the old layout. */
class CleanupZorvanContentJob final : public juce::ThreadPoolJob
{
public:
    /** `presetsFolder` is the library's "Presets" folder; the job leaves a library that
        does not exist alone, so a folder on a missing drive is never created. */
    explicit CleanupZorvanContentJob (const juce::String& presetsFolder);
    JobStatus runJob() override;

    /** A preset's name (without extension) in the current naming: the category code in
        upper case and first, "SYN"/"DRM" shortened, retired codes replaced, the brackets
        around a tempo dropped. */
    static juce::String currentPresetName (const juce::String& name);

private:
    void moveFactoryPresets();
    void renameVolumeFolders();
    void renamePresets();
    void deleteRetiredSkins();
    juce::Array<juce::File> visibleSubFolders() const;

    const juce::String presetsPath;
    juce::File presets;

    JUCE_DECLARE_NON_COPYABLE (CleanupZorvanContentJob)
};
