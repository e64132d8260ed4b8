// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MeteredConnection.h"
#include "platform/SleepInhibitor.h"
#include "platform/SystemBus.h"
#include "products/DownloadWindow.h"
#include "products/ProductManager.h"

#include <juce_events/juce_events.h>

#include <functional>

/** The conditions of the machine and of the settings under which the manager's downloads
    run, told to it as they change:

    - the download window of the settings, looked at every second against a clock (the
      settings may change meanwhile; a test brings its own clock and calls checkWindow());
    - logind: a sleep inhibitor ("Downloading 3 products") while downloads are queued or
      run, and, after a wake, every transfer restarted at once;
    - NetworkManager's metered flag.

    Without a system bus, logind or NetworkManager downloads go on as they would without
    these, after one log line. The window and `depot` each keep one beside their product
    manager. Message thread. */
class DownloadConditions final : private ProductManager::Listener, private juce::Timer
{
public:
    using Clock = std::function<juce::Time()>;

    DownloadConditions (ProductManager& manager, const Solvi::JsonFile& settings, Clock clock = [] { return juce::Time::getCurrentTime(); });
    ~DownloadConditions() override;

    /** Downloads run whatever the hours (depot --now). */
    void ignoreWindow();

    /** Compares the clock with the stored window now. */
    void checkWindow();

private:
    void queueSizeChanged (int) override;
    void timerCallback() override { checkWindow(); }
    void woke();
    /** Runs `work` on the message thread unless this object is gone by then. Any thread. */
    void onMessageThread (std::function<void (DownloadConditions&)> work);

    ProductManager& manager;
    const Solvi::JsonFile& settings;
    const Clock clock;
    bool windowIgnored = false;
    juce::String inhibitorReason;

    // Before the bus: its thread's callbacks take copies of `self` from the start.
    JUCE_DECLARE_WEAK_REFERENCEABLE (DownloadConditions)
    const juce::WeakReference<DownloadConditions> self { this };

    // The bus first: its clients end before it does.
    Solvi::SystemBus bus;
    Solvi::SleepInhibitor inhibitor;
    Solvi::MeteredConnection meteredLink;

    JUCE_DECLARE_NON_COPYABLE (DownloadConditions)
};
