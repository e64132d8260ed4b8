// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/GlobalNotifications.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Asks plug-ins open in a host program whether they run, before an installer replaces
    them or their content moves: a question event per family, one answer event for all. */
class PluginChecks
{
public:
    PluginChecks() = default;

    /** Whether a plug-in of the family open in a host program answers within 150 ms.
        Blocks; never call it on the message thread, which delivers the answer. */
    bool isPluginRunning (const juce::String& family);

    /** The same question on a thread of its own; the answer arrives on the message thread. */
    void isPluginRunning (const juce::String& family, std::function<void (bool running)> callback);

    /** Asks the families one after another; the first that answers is reported, else
        an empty name and false. The answer arrives on the message thread. */
    void isAnyPluginRunning (const juce::StringArray& families, std::function<void (const juce::String& family, bool running)> callback);

    /** Tells the plug-ins of the family that new content arrived. */
    void announceNewContent (const juce::String& family);

private:
    // Shared with the threads of the asynchronous checks, which may outlive this object.
    const std::shared_ptr<Solvi::GlobalNotifications> notifications = std::make_shared<Solvi::GlobalNotifications>();

    JUCE_DECLARE_NON_COPYABLE (PluginChecks)
};
