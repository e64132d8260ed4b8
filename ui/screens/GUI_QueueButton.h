// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_ProgressBar.h"

class ProgressFormatter;

/** The sidebar's way to the download queue: "Queued..." with the queue icon, the bytes
    done and the percentage of the running batch, a badge with the number of downloads
    that wait (queued, or held by the download window or a metered link) and a thin bar
    with the batch's progress. */
class GUI_QueueButton final : public juce::TextButton
{
public:
    explicit GUI_QueueButton (ProgressFormatter& formatter);
    ~GUI_QueueButton() override;

    /** The number the badge shows. */
    juce::String getBadgeText() const;
    GUI_ProgressBar& getProgressBar() noexcept      { return progressBar; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ProgressFormatter& formatter;
    GUI_ProgressBar progressBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_QueueButton)
};
