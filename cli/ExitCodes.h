// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cli
{
/** What `depot` tells the calling script. */
enum ExitCode
{
    exitSuccess = 0,
    exitProductFailed = 1, // an operation on a product or a folder did not succeed
    exitUsage = 2,         // the command line names no command, option or product we know
    exitNotSignedIn = 3,   // no session, a refused sign-in, or no server to talk to
    exitNoSpace = 4        // a library's drive has no room: the downloads for it wait,
                           // their parts kept, until they are asked for again
};
} // namespace cli
