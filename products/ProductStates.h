// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Where a product stands on disk, and what the queue is doing with it. The numbers are
    stored ("lastKnownState.json") and compared (`jobState >= queued`), so they stay. */
struct ProductStates
{
    enum InstallState
    {
        unknown = 0,
        notAvailable = 1,
        notInstalled = 2,
        installed = 3,
        outdated = 4,
        incompatible = 5
    };

    enum JobState
    {
        idle = 0,
        queued = 1,
        downloading = 2,
        verifying = 3,
        deleting = 4
    };
};
