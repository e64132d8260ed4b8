// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace cli
{
/** Makes this thread the message thread: the core posts its results and events there. */
void becomeMessageThread();

/** Ctrl-C and SIGTERM from now on only set a flag that the loop below heeds, so that the
    work in progress is stopped and the state saved instead of the process just ending. */
void catchInterrupts();

/** Whether Ctrl-C or SIGTERM arrived. */
bool wasInterrupted();

/** Runs the message loop on this thread until `done` holds; false when `timeoutMs` (if
    not negative) passed first, or, with `interruptible`, when an interrupt arrived. */
bool runMessagesUntil (const std::function<bool()>& done, int timeoutMs = -1,
                       bool interruptible = true);

/** The same, until `settled` holds while no message waits to be handled: what work posted
    to this thread on its way out has then been handled too, and has had its chance to
    start more work. */
bool runMessagesUntilSettled (const std::function<bool()>& settled, int timeoutMs = -1,
                              bool interruptible = true);
} // namespace cli
