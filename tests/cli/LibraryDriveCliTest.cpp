// SPDX-License-Identifier: GPL-3.0-or-later
// Library drives as depot meets them, made without root in a mount table of the test's own:
// one that fills up while depot downloads to it (a small memory file system over the
// library folder), and one that is unmounted and mounted again.
#include "DepotCliFixture.h"

#include "support/PrivateMounts.h"
#include "support/Skips.h"

namespace
{
using namespace Solvi;

// Drives the depot command line against a reference server while the library's drive changes
// underneath it. The commands that touch the drive go through depotInside, because the mounts
// exist only in the private table; the test looks at files there through mounts.seen and changes
// them through mounts.run. The first case fills the drive during a download and then frees it, the
// second detaches a bound folder and binds it again. Both check exit codes, messages and the
// recorded install states, and both need the sign-in before the first install.
class LibraryDriveCli : public test::DepotCli
{
protected:
    /** depot inside the private mount table, with these arguments. */
    std::vector<std::string> depotInside (const test::PrivateMounts& mounts, const std::vector<std::string>& arguments) const
    {
        // The mount prefix has to come first: it is the program started, and depot with its
        // arguments runs under it.
        auto command = mounts.prefix();
        command.push_back (test::binary ("depot"));
        command.insert (command.end(), arguments.begin(), arguments.end());
        return command;
    }

    int requestsFor (const std::string& prefix)
    {
        int n = 0;
        // rfind with position 0 matches only at the start, so this is a "begins with" test. The
        // closing slash in a prefix such as "/content/1007/" keeps a path under "/content/10070/"
        // out of the sum.
        for (const auto& [path, count] : server->stats()["requests"].items())
            n += path.rfind (prefix, 0) == 0 ? count.get<int>() : 0;
        return n;
    }
};

TEST_F (LibraryDriveCli, ADriveFilledMidDownloadStopsItKeepsItsPartsHoldsTheNextAndBothFinishOnceThereIsRoom)
{
    test::PrivateMounts mounts (sandbox->root().getChildFile ("mounts"));
    if (! mounts.available())
        SOLVI_SKIP_WITHOUT ("user namespaces", "no mount table of its own for an ordinary user");
    ASSERT_NO_FATAL_FAILURE (signIn());

    // A drive too small from the start: the check before the download refuses, with the
    // same exit code.
    const auto library = libraryFolder ("Zorvan");
    ASSERT_TRUE (mounts.mountMemory (library, 64 * 1024));
    const auto refused = program (depotInside (mounts, { "install", "1008" }));
    EXPECT_EQ (refused.exitCode, 4) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Insufficent free space on content drive. ")) << refused.output;
    // The small drive goes before the larger one is mounted on the same folder, so the two are not
    // stacked.
    ASSERT_TRUE (mounts.unmount (library));

    // Room for both products, so that the check before the download lets them go.
    ASSERT_TRUE (mounts.mountMemory (library, 1024 * 1024));
    // Slowed so that the download is still running when the drive is filled: at 20000 bytes per
    // second, 100000 bytes take 5 seconds.
    ASSERT_TRUE (server->addFault ({ { "prefix", "/content/1008/" }, { "bytesPerSecond", 20000 } }));

    // Started without waiting for its end, since the test has to act while it runs.
    test::ChildProcess install (depotInside (mounts, { "install", "1008", "1007" }), environment,
                                sandbox->root().getChildFile ("install"));

    // Once a part is on the drive, the drive fills up behind the check's back.
    const auto parts = [&] { return mounts.seen (library).findChildFiles (juce::File::findFiles, true, ".*.part").size(); };
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    // Also ends when depot exits, so an early failure shows its output at once and not after 30
    // seconds.
    while (parts() == 0 && install.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    ASSERT_GT (parts(), 0) << install.output();
    const auto filler = library.getChildFile ("filler").getFullPathName().toStdString();
    // cat ends with an error once the drive is full, which is intended, so its status is dropped
    // by the semicolon and the shell returns that of test -s: the filler exists and is not empty.
    // The argument after the script becomes $0.
    ASSERT_TRUE (mounts.run ({ "sh", "-c", "cat /dev/zero > \"$0\" 2>/dev/null; test -s \"$0\"", filler }));

    const auto exit = install.waitForExit (60000);
    const auto output = install.output();
    EXPECT_EQ (exit, 4) << output;
    const auto list = listJson();
    const auto* retroLeads = productIn (list, 1008);
    ASSERT_NE (retroLeads, nullptr);
    const auto message = "Not enough space on " + library.getFullPathName() + " for " + retroLeads->value ("name", "") + ": ";
    // The amount between the message and " more needed" is left open; only the beginning and end
    // of that line are fixed.
    EXPECT_TRUE (output.contains (message) && output.fromFirstOccurrenceOf (message, false, false).upToFirstOccurrenceOf ("\n", false, false).endsWith (" more needed"))
        << output;
    const auto* vocalAtmospheres = productIn (list, 1007);
    ASSERT_NE (vocalAtmospheres, nullptr);
    const juce::String next (vocalAtmospheres->value ("name", ""));
    EXPECT_FALSE (output.contains (" for " + next + ": ")) << "the next one does not fail the same way: " << output;
    EXPECT_TRUE (output.contains (next + ": download stopped: waiting for room on " + library.getFullPathName())) << output;
    EXPECT_EQ (requestsFor ("/content/1007/"), 0) << "the next one asked for nothing";
    EXPECT_GT (parts(), 0) << "the parts stay for the next attempt";

    const auto listed = [&]
    {
        test::ChildProcess run (depotInside (mounts, { "list", "--json" }), environment, sandbox->root().getChildFile ("list"));
        EXPECT_EQ (run.waitForExit (60000), 0) << run.output();
        // With exceptions off, unreadable output gives a discarded value instead of throwing out
        // of the test.
        return nlohmann::json::parse (run.output().toStdString(), nullptr, false);
    };
    const auto during = listed();
    for (const auto id : { 1008, 1007 })
        ASSERT_NE (productIn (during, id), nullptr) << during.dump();
    EXPECT_NE (productIn (during, 1008)->value ("installState", ""), "installed") << "nothing is recorded installed";

    // Room again: asked for once more, both finish.
    ASSERT_TRUE (mounts.run ({ "rm", filler }));
    ASSERT_TRUE (server->clearFaults());
    const auto again = program (depotInside (mounts, { "install", "1008", "1007" }));
    EXPECT_EQ (again.exitCode, 0) << again.output;
    const auto after = listed();
    for (const auto id : { 1008, 1007 })
    {
        EXPECT_EQ (productIn (after, id)->value ("installState", ""), "installed") << id;
        // A file has the same relative path in the library and in the served content, which pairs
        // the two. Only sizes are compared, not bytes.
        for (const auto& file : contentFiles (id))
            EXPECT_EQ (mounts.seen (file).getSize(),
                       servedContent (id).getChildFile (file.getRelativePathFrom (libraryFolder ("Zorvan"))).getSize())
                << file.getFullPathName();
    }
    EXPECT_EQ (parts(), 0);
}
TEST_F (LibraryDriveCli, ALibraryOnADriveThatIsAwayIsNotConnectedKeepsItsStatesAndIsBackWithTheDrive)
{
    test::PrivateMounts mounts (sandbox->root().getChildFile ("mounts"));
    if (! mounts.available())
        SOLVI_SKIP_WITHOUT ("user namespaces", "no mount table of its own for an ordinary user");
    ASSERT_NO_FATAL_FAILURE (signIn());

    // The drive's mount point lies in home, where only what the library keeps of its drive
    // tells a folder that is away from one that was removed.
    const auto drive = sandbox->root().getChildFile ("drive");
    const auto mountPoint = sandbox->home().getChildFile ("Drives/Samples");
    ASSERT_TRUE (drive.createDirectory() && mountPoint.createDirectory());
    ASSERT_TRUE (mounts.bind (drive, mountPoint));
    // A folder below the mount point, not the mount point itself: after the unmount the empty
    // mount point remains, but this path is gone.
    const auto library = mountPoint.getChildFile ("Zorvan library");
    const auto set = program (depotInside (mounts, { "folders", "set-library", "Zorvan", library.getFullPathName().toStdString() }));
    ASSERT_EQ (set.exitCode, 0) << set.output;
    const auto install = program (depotInside (mounts, { "install", "1001" }));
    ASSERT_EQ (install.exitCode, 0) << install.output;

    const auto state = [&] (const char* command)
    {
        const auto run = program (depotInside (mounts, { command, "--json" }));
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return nlohmann::json::parse (run.output.toStdString(), nullptr, false);
    };
    // value returns a string of its own, so the result outlives the temporary list that productIn
    // points into.
    const auto installState = [&] { return productIn (state ("list"), 1001)->value ("installState", ""); };
    ASSERT_EQ (installState(), "installed");

    // Takes away only the view at the mount point; the installed files stay in the drive folder
    // and reappear with the second bind.
    ASSERT_TRUE (mounts.unmount (mountPoint));
    const auto folders = program (depotInside (mounts, { "folders" }));
    EXPECT_TRUE (folders.output.contains ("Zorvan Content Folder: Drive not connected: " + library.getFullPathName())) << folders.output;
    EXPECT_EQ (installState(), "installed") << "not marked uninstalled";
    const auto refused = program (depotInside (mounts, { "install", "1002" }));
    // Exit code 1, unlike the 4 that a lack of space gives in the case above.
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (refused.output.contains ("Drive not connected: " + library.getFullPathName())) << refused.output;
    // A folder made here would lie in home beneath the mount point, and be hidden as soon as the
    // drive is back.
    EXPECT_FALSE (mounts.seen (library).exists()) << "nothing made where the drive appears";
    EXPECT_EQ (JsonFile (Paths::familySettingsFile ("Zorvan")).get ("/library_folder", ""), library.getFullPathName()) << "not reset";

    ASSERT_TRUE (mounts.bind (drive, mountPoint));
    // No folder is set and nothing is installed again in between, so the recovery comes from the
    // bind alone.
    EXPECT_FALSE (program (depotInside (mounts, { "folders" })).output.contains ("Drive not connected"));
    EXPECT_EQ (installState(), "installed");
}
} // namespace
