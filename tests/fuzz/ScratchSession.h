// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ScratchFolder.h"

#include "modules/Network/ServerLogin.h"

/** The program's session with its data folder in a scratch folder. One serves the whole run:
    a session starts libcurl, which is too slow to repeat for every input. It never sends a
    request, so its server address is never asked. */
struct ScratchSession
{
    static ScratchSession& get()
    {
        static ScratchSession session;
        return session;
    }

    ScratchFolder folder;
    Solvi::ServerLogin login { folder.emptied(), "depot", "https://127.0.0.1:9" };
};
