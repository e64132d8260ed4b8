// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace Solvi::bench
{
/** A finished child process: its standard output, whether it exited with 0. */
struct ChildRun
{
    std::string output;
    bool ok = false;
    std::string ending;

    /** The number after "name " in the output, or -1. */
    double value (const std::string& name) const;
};

/** Runs a program (looked up in PATH) to its end, `extraEnvironment` added to this process's. */
ChildRun runChild (std::vector<std::string> args, const std::vector<std::string>& extraEnvironment = {});

/** The files a peer fetches: each address with the path it is written to, relative to
    the peer's folder, and the bytes all of them hold. */
struct PeerJob
{
    std::vector<std::string> urls;
    std::vector<std::string> paths;
    juce::int64 totalBytes = 0;
    std::string caFile;
};

/** One way of running a tool that people would pick instead of ours, e.g.
    "curl --parallel-max 16". */
struct PeerSetting
{
    std::string tool, setting;
    /** Writes every file of the job below `folder`; seconds taken. Fails the benchmark
        unless the tool exits with 0 and wrote exactly the job's bytes. */
    std::function<double (const PeerJob&, const juce::File& folder)> run;

    std::string label() const { return tool + " " + setting; }
};

/** curl over HTTP/2, `--parallel-max` 8, 16, 32 and 64, and aria2c (which speaks
    HTTP/1.1 only), `-j` 8 and 16 each with `-x` 1 and 4; both verify the server against
    the job's CA and write to disk. */
std::vector<PeerSetting> peerSettings();

/** The best setting of each tool for a job, each found by one run of every setting after
    a warm-up: curl's first, aria2c's second. */
std::vector<PeerSetting> bestPeerSettings (const PeerJob& job, const juce::File& folder);

/** The bytes of every file below a folder. */
juce::int64 bytesIn (const juce::File& folder);
} // namespace Solvi::bench
