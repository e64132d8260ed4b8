// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/TransferTexts.h"
#include "products/ProductManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Turns the product manager's batch counters into the texts shown while downloads run
    (bytes done and in total, percentage, time left, speed) and tells the components that
    show them. The texts are those of Solvi::TransferTexts, which `depot` prints too.

    Texts are rebuilt only when the fraction grew by 0.001, the queue grew, or more than
    100000 bytes arrived since the last rebuild; the speed is sampled four times a second
    while the queue is not empty. Message thread only. */
class ProgressFormatter final : private juce::Timer,
                                private ProductManager::Listener
{
public:
    /** What one update reads of the manager. */
    struct Counters
    {
        int queueSize = 0;
        int heldCount = 0;              // downloads the download window or a metered link holds
        bool onlyAnInstaller = false;   // one entry, an installer download: bytes tell the progress
        int fileCount = 0, filesDone = 0;
        juce::int64 totalBytes = 0, doneBytes = 0;
        double elapsedSeconds = 0;      // since the batch started
    };

    explicit ProgressFormatter (ProductManager& manager);
    ~ProgressFormatter() override;

    //==============================================================================
    /** `callback` runs after every change until the component is removed (its destructor
        must do that). One entry per component. */
    void addSubscriber (juce::Component* component, std::function<void()> callback);
    void removeSubscriber (juce::Component* component);

    const juce::String& getDone() const noexcept        { return done; }
    const juce::String& getTotal() const noexcept       { return total; }
    const juce::String& getPercent() const noexcept     { return percent; }
    const juce::String& getRemaining() const noexcept   { return remaining; }
    const juce::String& getSpeed() const noexcept       { return speed; }
    double getFraction() const noexcept                 { return fraction; }
    int getLastQueueSize() const noexcept               { return lastQueueSize; }
    /** What waits in all: the queue and what the download window or a metered link holds. */
    int getWaitingCount() const noexcept                { return lastQueueSize + heldCount; }

    /** The line the queue header and the expansions header show while downloads wait:
        "Downloading  " then done, total, time left and speed, the latter in `dim`. */
    juce::AttributedString createDownloadLine (juce::LookAndFeel& lookAndFeel, juce::Colour dim) const;

    //==============================================================================
    /** One update from the manager's counters, as a progress or queue event runs it. */
    void update();

    /** One update from given counters. */
    void update (const Counters& counters);

    /** One speed sample, as the timer takes it: `bytesPerSecond` is the manager's current
        speed; an empty queue or an open stop question reads "-". */
    void sampleSpeed (bool queueEmptyOrStopping, double bytesPerSecond);

private:
    void productProgressChanged (int) override  { update(); }
    void queueSizeChanged (int size) override;
    void timerCallback() override;
    void tellSubscribers();

    ProductManager& manager;
    Solvi::TransferTexts::RemainingTime remainingTime;
    Solvi::TransferTexts::Speed speedSampler;
    juce::String done, total, percent, remaining, speed { "-" };
    double fraction = 0;
    int lastQueueSize = 0, heldCount = 0;
    juce::int64 doneBytes = 0, totalBytes = 0;
    std::map<juce::Component*, std::function<void()>> subscribers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressFormatter)
};
