// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The plug-in header's main action: a text with an icon at its right, and while the
    product downloads a green fill that grows with the progress. */
class GUI_DownloadButton final : public juce::Button
{
public:
    explicit GUI_DownloadButton (const juce::String& label);

    void setIconName (const juce::String& name, std::optional<juce::Colour> colour = std::nullopt);

    /** The product's download progress; only a value strictly between 0 and 1 is shown. */
    void setProgress (double fraction);
    double getProgress() const noexcept             { return progress; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::String iconName;
    std::optional<juce::Colour> iconColour;
    double progress = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_DownloadButton)
};
