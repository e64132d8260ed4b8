// SPDX-License-Identifier: GPL-3.0-or-later
#include "PeerDownloads.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

// Runs other download tools as child processes and times them writing a given list of files to
// disk. Each setting is a closure that turns a PeerJob into the tool's own list format and hands
// it, with the command, to timedPeer, which clears the folder, runs the command through runChild
// and checks the bytes written. bestPeerSettings runs all settings one after another and keeps the
// fastest per tool. A peer that fails ends the whole program, so a time that is returned belongs
// to a complete download.
extern char** environ;

namespace Solvi::bench
{
namespace
{
using Clock = std::chrono::steady_clock;

// Ends the process, so callers need no path for a failed run.
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "product_bench: %s\n", what.c_str());
    std::exit (1);
}

/** Runs a peer's command with its list of files written beside the folder, and checks
    what it wrote; seconds from start to exit. */
double timedPeer (const std::string& label, const std::vector<std::string>& command, const juce::String& listText,
                  const juce::File& list, const juce::File& folder, juce::int64 expectedBytes)
{
    // Files left from an earlier run would be counted by bytesIn below, so each run starts with an
    // empty folder. This and writing the list happen before the clock starts.
    folder.deleteRecursively();
    folder.createDirectory();
    list.replaceWithText (listText, false, false, "\n");

    const auto start = Clock::now();
    const auto run = runChild (command);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    list.deleteFile();

    // Counted after the clock has stopped and before the folder is removed. The total must match
    // exactly, so both a missing file and an extra one are caught.
    const auto written = bytesIn (folder);
    folder.deleteRecursively();
    if (! run.ok || written != expectedBytes)
        fail (label + " failed (" + run.ending + ") or wrote " + std::to_string (written) + " of " + std::to_string (expectedBytes)
              + " bytes");
    return seconds;
}

PeerSetting curlSetting (int parallel)
{
    const auto setting = "--parallel-max " + std::to_string (parallel);
    // The closure is called after this function has returned, so it captures its values by copy.
    return { "curl", setting, [parallel, setting] (const PeerJob& job, const juce::File& folder)
             {
                 juce::String text;
                 for (size_t i = 0; i < job.urls.size(); ++i)
                     text << "url = \"" << job.urls[i] << "\"\noutput = \"" << folder.getChildFile (job.paths[i]).getFullPathName()
                          << "\"\n";
                 // The list lies beside the folder, not in it: inside, its own bytes would be
                 // counted as downloaded. The name is fixed, so runs that share a parent folder
                 // must not overlap.
                 const auto list = folder.getSiblingFile (".product-bench-curlrc");
                 // --create-dirs is needed because the job's paths may name subfolders that do not
                 // exist yet in the emptied folder.
                 return timedPeer ("curl " + setting,
                                   { "curl", "--silent", "--no-progress-meter", "--show-error", "--fail", "--http2", "--parallel", "--parallel-max",
                                     std::to_string (parallel), "--create-dirs", "--cacert", job.caFile, "--config",
                                     list.getFullPathName().toStdString() },
                                   text, list, folder, job.totalBytes);
             } };
}

PeerSetting aria2Setting (int downloads, int connections)
{
    const auto setting = "-j " + std::to_string (downloads) + " -x " + std::to_string (connections);
    return { "aria2c", setting, [downloads, connections, setting] (const PeerJob& job, const juce::File& folder)
             {
                 juce::String text;
                 // In aria2c's input file an indented line is an option of the address above it,
                 // so the two spaces before out= matter. The path is relative to --dir, whereas
                 // curl is given full paths.
                 for (size_t i = 0; i < job.urls.size(); ++i)
                     text << job.urls[i] << "\n  out=" << job.paths[i] << "\n";
                 const auto list = folder.getSiblingFile (".product-bench-aria2-input");
                 // Space is not set aside before writing (as curl does not either), and
                 // nothing but errors is printed.
                 return timedPeer ("aria2c " + setting,
                                   { "aria2c", "--max-concurrent-downloads=" + std::to_string (downloads),
                                     "--max-connection-per-server=" + std::to_string (connections),
                                     "--ca-certificate=" + job.caFile, "--check-certificate=true", "--file-allocation=none",
                                     "--allow-overwrite=true", "--auto-file-renaming=false", "--console-log-level=error",
                                     "--summary-interval=0", "--download-result=hide", "--dir=" + folder.getFullPathName().toStdString(),
                                     "--input-file=" + list.getFullPathName().toStdString() },
                                   text, list, folder, job.totalBytes);
             } };
}
} // namespace

double ChildRun::value (const std::string& name) const
{
    // Takes the first match anywhere in the output. For "seconds 1.500000" followed by a line
    // "peak_kib 20480", the name peak_kib is found at 17 and its number begins at 17 + 8 + 1 = 26.
    const auto at = output.find (name + " ");
    return at == std::string::npos ? -1.0 : std::atof (output.c_str() + at + name.size() + 1);
}

ChildRun runChild (std::vector<std::string> args, const std::vector<std::string>& extraEnvironment)
{
    // Only pointers are gathered, into this process's environment and the caller's strings; both
    // stay alive until the call returns. The list must end with a null pointer.
    std::vector<char*> envp;
    for (auto** entry = environ; *entry != nullptr; ++entry)
        envp.push_back (*entry);
    for (const auto& entry : extraEnvironment)
        envp.push_back (const_cast<char*> (entry.c_str()));
    envp.push_back (nullptr);

    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        fail ("no pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    // The write end is closed here whether or not the spawn worked; while it stayed open, reading
    // would never reach the end of the output.
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);

    ChildRun run;
    char buffer[4096];
    // Reads until the child's side is closed, and only then waits for it, so a long output cannot
    // block the child. Only standard output is collected.
    for (ssize_t n; spawned && (n = ::read (pipeFds[0], buffer, sizeof (buffer))) > 0;)
        run.output.append (buffer, (size_t) n);
    ::close (pipeFds[0]);

    // There is no process to wait for here. ok keeps its default of false, and the caller decides
    // what a failed start means.
    if (! spawned)
    {
        run.ending = "could not start " + args.front();
        return run;
    }

    int status = 0;
    waitpid (pid, &status, 0);
    run.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    // WEXITSTATUS holds a meaning only after a normal exit, WTERMSIG only after a death by signal,
    // so the text reads for example "exit status 1" or "signal 9".
    run.ending = WIFEXITED (status) ? "exit status " + std::to_string (WEXITSTATUS (status))
                                    : "signal " + std::to_string (WTERMSIG (status));
    return run;
}

std::vector<PeerSetting> peerSettings()
{
    std::vector<PeerSetting> settings;
    // Four settings of curl, then the four pairs 8/1, 8/4, 16/1 and 16/4 of aria2c.
    // bestPeerSettings relies on this order for its warm-up and its result.
    for (const auto parallel : { 8, 16, 32, 64 })
        settings.push_back (curlSetting (parallel));
    for (const auto downloads : { 8, 16 })
        for (const auto connections : { 1, 4 })
            settings.push_back (aria2Setting (downloads, connections));
    return settings;
}

std::vector<PeerSetting> bestPeerSettings (const PeerJob& job, const juce::File& folder)
{
    const auto settings = peerSettings();
    // The time of this first run is dropped, and the same setting is measured again in the loop:
    // nine runs for eight settings.
    settings.front().run (job, folder);

    std::vector<PeerSetting> best;
    // Runs in step with best: the same index holds the seconds of that setting, so both must grow
    // and change together.
    std::vector<double> bestSeconds;
    for (const auto& setting : settings)
    {
        const auto seconds = setting.run (job, folder);
        // At most one entry per tool. If curl takes 3.0, 2.5, 2.7 and 2.5 s, the second setting
        // replaces the first and stays, since an equal time does not replace it.
        const auto same = std::find_if (best.begin(), best.end(), [&] (const auto& b) { return b.tool == setting.tool; });
        if (same == best.end())
            best.push_back (setting), bestSeconds.push_back (seconds);
        else if (auto& known = bestSeconds[(size_t) (same - best.begin())]; seconds < known)
            *same = setting, known = seconds;
    }
    return best;
}

juce::int64 bytesIn (const juce::File& folder)
{
    juce::int64 total = 0;
    // Goes through subfolders as well and adds up file lengths, not the space they take on the
    // disk.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += entry.getFileSize();
    return total;
}
} // namespace Solvi::bench
