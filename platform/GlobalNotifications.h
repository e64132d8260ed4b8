// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace Solvi
{
/** Signals between this application and the plug-ins running inside host programs,
    without a connection: a notification is a 500 ms pulse of a machine-wide named event
    and carries nothing besides its name.

    Names in use: "com.solvi.<family>.new_content" and "com.solvi.<family>.ask_is_running"
    (from us to the plug-ins), "com.solvi.depot.is_running_yes" (the plug-ins' answer).
    All operations may be called on any thread.
*/
class GlobalNotifications
{
public:
    GlobalNotifications();
    ~GlobalNotifications();

    //==============================================================================
    /** Starts a 500 ms pulse of the named event. False while the previous pulse of the
        same name is still running: nothing happens then. */
    bool send (const juce::String& name);

    /** From now on every pulse of the named event calls `callback` on the message
        thread, once per pulse and at most once per 1100 ms. Replaces an earlier receiver
        of the same name. */
    void listen (const juce::String& name, std::function<void()> callback);

    /** Removes the receiver of the name, if there is one. A callback already posted
        still runs. */
    void unlisten (const juce::String& name);

    //==============================================================================
    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (GlobalNotifications)
};
} // namespace Solvi
