// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Solvi
{
/** Asks the account server for the version history of `family` at `version` (the
    application's own is the family "depot" at SOLVI_APP_VERSION): a POST of the form
    fields "family" and "version" to its "/version/".

    Returns at once. The request runs on a thread of its own, and `onMessageThread` is
    called on the message thread with the history as Markdown, or with an empty text when
    none arrived (no connection, an HTTP status other than 200, or an empty reply).

    The answer may come after its receiver has gone, so the callback must guard it: capture
    a juce::Component::SafePointer (or a juce::WeakReference) and do nothing when it has
    become null. Requests still running when the framework shuts down are dropped then,
    without a call. Message thread.
*/
void fetchVersionHistory (const juce::String& family, const juce::String& version,
                          std::function<void (const juce::String& markdown)> onMessageThread);
} // namespace Solvi
