// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/TransferTexts.h"
#include "products/ProductManager.h"

#include <map>
#include <set>

namespace cli
{
/** Shows what the product manager does while a command waits for it: on a terminal one
    live line per busy product (bar, percent, bytes done and in total, speed, time left),
    elsewhere one plain line per event, nothing with --quiet. Errors the manager reports
    go to standard error in every mode, in the manager's words.
*/
class ProgressDisplay final : private ProductManager::Listener,
                              private juce::Timer
{
public:
    enum class Mode
    {
        terminal,
        lines,
        quiet
    };

    ProgressDisplay (ProductManager& manager, Mode mode);
    ~ProgressDisplay() override;

    /** The mode for standard output as it is: a terminal or not, and --quiet. */
    static Mode modeFor (bool quiet);

    /** Products whose download ended failed or cancelled. */
    const std::set<int>& getFailedDownloads() const noexcept { return failedDownloads; }

    /** Whether a download found no room on its library's drive (before it began or while
        it ran). */
    bool ranShortOfSpace() const noexcept { return spaceShort; }

    /** Every error the manager reported. */
    const juce::StringArray& getErrors() const noexcept { return errors; }

    /** Stops the live lines, leaving the last drawn ones on the screen. */
    void finish();

    /** One line for the user (standard output, above the live lines); not with --quiet. */
    void print (const juce::String& line);

private:
    void downloadQueued (int id) override;
    void downloadStarted (int id) override;
    void downloadFinished (int id) override;
    void downloadFailed (int id, const juce::String& reason) override;
    void downloadCancelled (int id, const juce::String& reason) override;
    void productUninstalled (int id) override;
    void installerStarted (const juce::String& productName) override;
    void firstRunStarted() override;
    void writeRefused (const juce::String& folder, const juce::String& productName) override;
    void errorReported (const juce::String& message) override;
    void spaceRanShort (const juce::String& message) override;
    void reportEnd (int id, const juce::String& what, const juce::String& reason);
    void productStateChanged (int id) override;
    void timerCallback() override;

    void clearLiveLines();
    void drawLiveLines();
    juce::String liveLineFor (const product::Instance& product);
    juce::String nameOf (int id);

    ProductManager& manager;
    const Mode mode;
    int linesDrawn = 0;
    bool spaceShort = false;
    std::set<int> failedDownloads, verifying;
    juce::StringArray errors;
    std::map<int, double> downloadStarts;
    std::map<int, Solvi::TransferTexts::RemainingTime> remaining;
    Solvi::TransferTexts::Speed speed;
    juce::String speedText{"-"};

    JUCE_DECLARE_NON_COPYABLE (ProgressDisplay)
};
} // namespace cli
