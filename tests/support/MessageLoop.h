// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Solvi::test
{
/** Runs the framework's message loop on the calling thread (the message thread of a
    test) until `done` returns true or `timeoutMs` passes; returns `done()`. */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs);

/** Like pumpMessagesUntil(), but the loop sleeps as an application's does, until a
    message arrives, instead of napping between looks; so a message is handled the moment
    it is posted. `done` is asked after every message, and at least every 5 ms. For
    measurements, where a nap would count as the code's time. */
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs);

/** Runs the message loop for a while, delivering whatever arrives meanwhile. */
void pumpMessagesFor (int milliseconds);
} // namespace Solvi::test
