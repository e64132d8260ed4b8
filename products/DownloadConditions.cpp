// SPDX-License-Identifier: GPL-3.0-or-later
#include "products/DownloadConditions.h"

#include "diagnostics/Logging.h"
#include "modules/Network/TransferRestarts.h"

// The bus callbacks use this only to reach onMessageThread, which reads nothing but self; the
// manager is touched later, on the message thread.
DownloadConditions::DownloadConditions (ProductManager& m, const Solvi::JsonFile& s, Clock c)
    : manager (m),
      settings (s),
      clock (std::move (c)),
      inhibitor (bus, "Solvi Depot",
                 [this] (bool goingToSleep)
                 {
                     if (! goingToSleep)
                     {
                         // At once, on the bus thread: a run waiting on dead connections does
                         // not wait for the message thread.
                         Solvi::restartTransfersAfterWake();
                         onMessageThread ([] (DownloadConditions& conditions) { conditions.woke(); });
                     }
                 },
                 [this] (const juce::String& problem)
                 {
                     onMessageThread ([problem] (DownloadConditions&)
                                      { Solvi::log ("Sleep and metered-link awareness is off: " + problem, Solvi::logWarning); });
                 }),
      meteredLink (bus, [this] (bool metered)
                   { onMessageThread ([metered] (DownloadConditions& conditions) { conditions.manager.setConnectionMetered (metered); }); })
{
    manager.addListener (this);
    // Gives the manager its state now; the first tick is a second away.
    checkWindow();
    startTimer (1000);
}

DownloadConditions::~DownloadConditions()
{
    manager.removeListener (this);
    // Cleared before any member ends, so work still queued, or posted while the bus shuts down,
    // finds a null reference and does nothing.
    masterReference.clear();
}

void DownloadConditions::onMessageThread (std::function<void (DownloadConditions&)> work)
{
    // The weak reference is resolved on the message thread, where the object also ends, so it
    // cannot vanish between the check and the call.
    juce::MessageManager::callAsync ([weak = self, work = std::move (work)]
                                     {
                                         if (auto* conditions = weak.get())
                                             work (*conditions);
                                     });
}

void DownloadConditions::ignoreWindow()
{
    // Never reset here, so it holds for the object's life.
    windowIgnored = true;
    checkWindow();
}

void DownloadConditions::checkWindow()
{
    // Read anew on each call, so changed settings take hold at the next tick.
    const auto window = DownloadWindow::read (settings);
    manager.setOutsideDownloadWindow (! windowIgnored && ! window.isOpenAt (clock()), window.describe());
}

void DownloadConditions::queueSizeChanged (int)
{
    // Asked from the manager, not taken from the argument. 0 gives an empty reason, 1 "Downloading
    // 1 product", 3 "Downloading 3 products"; only a changed text reaches the inhibitor.
    const auto count = manager.getDownloadCount();
    const auto reason = count == 0 ? juce::String() : "Downloading " + juce::String (count) + (count == 1 ? " product" : " products");
    if (reason != inhibitorReason)
        inhibitor.setReason (inhibitorReason = reason);
}

void DownloadConditions::woke()
{
    Solvi::log ("The machine woke: transfers start again at once", Solvi::logInfo);
    // The hours may have passed a window's start or end in the sleep.
    checkWindow();
}
