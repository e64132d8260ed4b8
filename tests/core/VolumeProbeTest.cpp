// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"
#include "platform/SystemInfo.h"
#include "platform/VolumeProbe.h"
#include "support/HangingMount.h"
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using namespace Solvi;

double millisecondsFor (const std::function<void()>& work)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// A probe answers "not responding" once the bound is over, and while it stays stuck every
// other probe of its mount answers at once instead of leaving one more thread behind.
TEST (VolumeProbe, AProbeThatDoesNotReturnMakesItsMountNotRespondingUntilItDoes)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    std::promise<void> release;
    auto released = release.get_future().share();

    bool answered = true;
    const auto first = millisecondsFor ([&] { answered = runBoundedProbe (folder, [released] { released.wait(); }); });
    EXPECT_FALSE (answered);
    EXPECT_GE (first, probeTimeoutMs - 50);
    EXPECT_LT (first, probeTimeoutMs + 1500);

    bool secondRan = false;
    const auto second = millisecondsFor ([&] { answered = runBoundedProbe (folder.getChildFile ("beside"), [&secondRan] { secondRan = true; }); });
    EXPECT_FALSE (answered);
    EXPECT_FALSE (secondRan) << "no new thread for a mount that is stuck";
    EXPECT_LT (second, 500.0);

    // Once the stuck probe returns, the mount answers again.
    release.set_value();
    bool recovered = false;
    for (int attempt = 0; attempt < 200 && ! recovered; ++attempt)
        recovered = runBoundedProbe (folder, [] {});
    EXPECT_TRUE (recovered);

    const auto facts = probeVolume (folder.getChildFile ("not made yet"));
    EXPECT_TRUE (facts.responding);
    EXPECT_GT (facts.totalBytes, 0);
    EXPECT_EQ (facts.accessMask, 15) << "measured on the folder it would be made in";
}

// The same, against a real file system in the kernel that stops answering: every folder
// question about it comes back within the bound, and says it is not there to write to.
TEST (VolumeProbe, AMountThatStopsAnsweringIsNotRespondingEverywhereWithinTheBound)
{
    test::HangingMount mount;
    if (mount.unavailableReason().isNotEmpty())
        SOLVI_SKIP_WITHOUT ("FUSE", "the hanging mount is not tested: " << mount.unavailableReason());

    const auto folder = mount.folder();
    VolumeFacts facts;
    const auto first = millisecondsFor ([&] { facts = probeVolume (folder); });
    EXPECT_FALSE (facts.responding);
    EXPECT_LT (first, probeTimeoutMs + 1500);

    const auto rest = millisecondsFor ([&]
    {
        EXPECT_FALSE (probeVolume (folder.getChildFile ("Zorvan library")).responding);
        EXPECT_EQ (getAccessMask (folder.getFullPathName()), 0);
        EXPECT_FALSE (isFolderWritable (folder));
        EXPECT_FALSE (isDrivePresent (folder.getChildFile ("Zorvan library")));
    });
    EXPECT_LT (rest, 1000.0) << "each answered at once";

    bool listed = false;
    for (const auto& drive : getDriveChoices())
        if (drive.root == folder.getFullPathName())
            listed = ! drive.responding;
    EXPECT_TRUE (listed) << "shown as not responding";

    for (const auto& [root, label] : getDrives())
        EXPECT_NE (root, folder.getFullPathName()) << "never offered";

    EXPECT_FALSE (mount.hungTooLong());
}
} // namespace
