// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Solvi::test
{
/** Runs the framework's message loop on the calling thread (the message thread of a
    test) until `done` returns true or `timeoutMs` passes; returns `done()`. */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs);

/** Runs the message loop for a while, delivering whatever arrives meanwhile. */
void pumpMessagesFor (int milliseconds);
} // namespace Solvi::test
