// SPDX-License-Identifier: GPL-3.0-or-later
#include "modules/Network/TransferRestarts.h"

#include <atomic>

namespace Solvi
{
namespace
{
// Counts wake-ups in an atomic, so threads can raise and read it without a lock.
std::atomic<unsigned int> restarts { 0 };
}

void restartTransfersAfterWake()
{
    ++restarts;
}

unsigned int getTransferRestartCount()
{
    return restarts.load();
}
} // namespace Solvi
