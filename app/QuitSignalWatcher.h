// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace Solvi
{
/** Turns SIGTERM and SIGHUP (session end, `kill`) into a quit request on the message
    thread, so the application shuts down in order and saves its state. */
class QuitSignalWatcher
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequest);
    ~QuitSignalWatcher();

private:
    std::function<void()> onQuit;
    int pipeFds[2] = { -1, -1 };
};
} // namespace Solvi
