// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screens/ProgressFormatter.h"

#include "ui/toolkit/LookAndFeel.h"
#include "ui/toolkit/Palette.h"

// Listens to the product manager and caches its batch progress as texts for subscribed components.
// Progress and queue events read the counters and rebuild the texts when enough has changed, while
// a timer samples the speed separately; both paths end in tellSubscribers. The manager is held by
// reference and must outlive this object, whose destructor unregisters it.
ProgressFormatter::ProgressFormatter (ProductManager& m)
    : manager (m)
{
    manager.addListener (this);
}

ProgressFormatter::~ProgressFormatter()
{
    manager.removeListener (this);
}

void ProgressFormatter::addSubscriber (juce::Component* component, std::function<void()> callback)
{
    // Subscribing again replaces the earlier callback, and nothing is called until the next
    // change.
    subscribers[component] = std::move (callback);
}

void ProgressFormatter::removeSubscriber (juce::Component* component)
{
    subscribers.erase (component);
}

void ProgressFormatter::tellSubscribers()
{
    // A subscriber may go away while another is told: each is looked up again.
    std::vector<juce::Component*> components;
    // Only the keys are copied, because a callback that erases its own entry would invalidate an
    // iterator over the map.
    for (const auto& entry : subscribers)
        components.push_back (entry.first);

    for (auto* component : components)
        if (const auto it = subscribers.find (component); it != subscribers.end() && it->second != nullptr)
            it->second();
}

//==============================================================================
void ProgressFormatter::update()
{
    Counters counters;
    counters.queueSize = manager.getQueueSize();
    counters.heldCount = (int) manager.getHeldIds().size();

    // With an empty queue the batch counters keep their zeros; the held count above is read either
    // way.
    if (counters.queueSize > 0)
    {
        counters.onlyAnInstaller = counters.queueSize == 1 && manager.hasWaitingInstallers();
        counters.fileCount = manager.getBatchFileCount();
        counters.filesDone = manager.getBatchFilesDone();
        counters.totalBytes = manager.getBatchTotalBytes();
        counters.doneBytes = manager.getBatchDoneBytes();
        counters.elapsedSeconds = (juce::Time::getCurrentTime() - manager.getBatchStartTime()).inSeconds();
    }

    update (counters);
}

void ProgressFormatter::update (const Counters& c)
{
    // Compared before the member is overwritten, and stored ahead of the early returns so that
    // getWaitingCount stays current.
    const auto heldChanged = c.heldCount != heldCount;
    heldCount = c.heldCount;

    if (c.queueSize <= 0)
    {
        done = total = percent = remaining = {};
        fraction = 0;
        // Zeroing the queue size makes the next batch's first update count as a grown queue, so it
        // rebuilds the texts at once.
        lastQueueSize = 0;
        doneBytes = totalBytes = 0;
        tellSubscribers();
        return;
    }

    // An installer is one big file: its bytes tell more than the count of files.
    auto h = c.onlyAnInstaller ? (c.totalBytes < 1 ? 0.0 : (double) c.doneBytes / (double) c.totalBytes)
                               : (c.fileCount < 1 ? 0.0 : (double) c.filesDone / (double) c.fileCount);
    h = juce::jlimit (0.0, 1.0, h);

    // Differences are measured from the last rebuild, so small steps add up: 60000 new bytes are
    // skipped, but 120000 in total pass. A falling fraction alone does not trigger a rebuild.
    if (h - fraction < 0.001 && c.queueSize <= lastQueueSize && c.doneBytes - doneBytes <= 100000)
    {
        // A shrunken queue or a changed held count still reaches the subscribers, with the texts
        // left as they were.
        if (c.queueSize != lastQueueSize || heldChanged)
        {
            lastQueueSize = c.queueSize;
            tellSubscribers();
        }
        return;
    }

    lastQueueSize = c.queueSize;
    doneBytes = c.doneBytes;
    totalBytes = c.totalBytes;
    fraction = h;

    percent = Solvi::TransferTexts::percent (h);
    done = Solvi::TransferTexts::bytes (c.doneBytes);
    total = Solvi::TransferTexts::bytes (c.totalBytes);
    remaining = remainingTime.update (c.elapsedSeconds, c.totalBytes, c.doneBytes);
    tellSubscribers();
}

void ProgressFormatter::queueSizeChanged (int size)
{
    // Starting a running timer again would restart its countdown, and frequent queue changes could
    // then delay the samples.
    if (size > 0 && ! isTimerRunning())
        startTimer (250);

    update();

    if (size <= 0 && isTimerRunning())
    {
        // The last sample says that nothing moves any more.
        timerCallback();
        stopTimer();
    }
}

void ProgressFormatter::timerCallback()
{
    sampleSpeed (manager.getQueueSize() == 0 || manager.isStopRequestPending(), manager.getCurrentSpeed());
}

void ProgressFormatter::sampleSpeed (bool queueEmptyOrStopping, double bytesPerSecond)
{
    // An empty or stopping queue resets the sampler instead of feeding it, and subscribers hear of
    // it only when the text differs.
    const auto text = queueEmptyOrStopping ? speedSampler.reset() : speedSampler.update (bytesPerSecond);
    if (text == speed)
        return;

    speed = text;
    tellSubscribers();
}

//==============================================================================
juce::AttributedString ProgressFormatter::createDownloadLine (juce::LookAndFeel& lookAndFeel, juce::Colour dim) const
{
    // Under another look and feel the line falls back to a plain font of the same height, and the
    // weight is dropped.
    auto* solvi = dynamic_cast<Solvi::LookAndFeel*> (&lookAndFeel);
    const auto font = [solvi] (int weight, float height) { return solvi != nullptr ? solvi->getFont (weight, height) : juce::Font (height); };

    juce::AttributedString line;
    line.setJustification (juce::Justification::bottomLeft);
    line.append ("Downloading  ", font (500, 14.0f), Palette::text);
    line.append (done, font (400, 10.0f), Palette::text);
    line.append (" - " + total + " // ", font (400, 10.0f), dim);
    line.append (remaining, font (400, 10.0f), dim);
    line.append (" // " + speed, font (400, 10.0f), dim);
    return line;
}
