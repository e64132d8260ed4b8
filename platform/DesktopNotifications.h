// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace Solvi
{
/** Shows a desktop notification (freedesktop notifications on the session bus) from
    `applicationName` with `title` as its summary and `message` as its body. Returns at
    once; the notification is sent from a background thread. Without a session bus or a
    notification server nothing appears and nothing is reported. */
void showNotification (const juce::String& applicationName, const juce::String& title, const juce::String& message);

/** Closes every notification shown and not yet dismissed, and forgets them. Waits a
    short while for the closing to reach the notification server. */
void hideAllNotifications();

/** The ids of the notifications shown and not yet dismissed, in the order shown. */
juce::Array<int> getShownNotificationIds();
} // namespace Solvi
