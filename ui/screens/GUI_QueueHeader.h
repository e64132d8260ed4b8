// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/screens/GUI_Button.h"
#include "ui/screens/GUI_HeaderText.h"
#include "ui/screens/GUI_ProgressBar.h"

class Controller;
class ProductManager;
class ProgressFormatter;

/** The first item of the download-queue page: the title, and while downloads wait the
    batch's progress bar, its download line, a button that stops them all and one that
    pauses them all; while some are paused, one that resumes them; while downloads wait for
    the download window or an unmetered link, why, and beside it a button that starts
    them now ("Start now", "Download anyway"). */
class GUI_QueueHeader final : public juce::Component
{
public:
    static constexpr int height = 40;

    GUI_QueueHeader (ProductManager& productManager, ProgressFormatter& formatter, Controller& controller);
    ~GUI_QueueHeader() override;

    GUI_ProgressBar& getProgressBar() noexcept      { return progressBar; }
    GUI_Button& getCancelButton() noexcept          { return cancelButton; }
    juce::TextButton& getPauseAllButton() noexcept  { return pauseAllButton; }
    juce::TextButton& getResumeAllButton() noexcept { return resumeAllButton; }
    juce::TextButton& getStartNowButton() noexcept  { return startNowButton; }
    const juce::String& getWaitingReason() const noexcept { return waitingReason; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void update();
    juce::Font reasonFont();
    void placeStartNowButton();

    ProductManager& productManager;
    ProgressFormatter& formatter;
    juce::String waitingReason;
    GUI_HeaderText title { "Queue" };
    GUI_ProgressBar progressBar;
    GUI_Button cancelButton { "Cancel" };
    juce::TextButton pauseAllButton { "Pause all" }, resumeAllButton { "Resume all" }, startNowButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GUI_QueueHeader)
};
