// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace Solvi
{
/** Tells every running MultiplexedCurl that the machine has woken from sleep. The
    connections it had open are most likely dead (the server and every router on the way
    forgot them), and a transfer on one would only fail after its stall time-out: each run
    instead drops its transfers at its next turn and starts them again at once, on a new
    connection, continuing each body where it stopped. Any thread. */
void restartTransfersAfterWake();

/** How often restartTransfersAfterWake() was called: a run restarts when it changes. */
unsigned int getTransferRestartCount();
} // namespace Solvi
