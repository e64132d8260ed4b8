// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace Solvi::test
{
/** A mount table of the test's own, made without root: a user and mount namespace held by a
    child process (for root a mount namespace alone), in which the test mounts small memory
    file systems, binds folders and unmounts them again, and runs the programs under test. The test itself stays outside;
    it sees what lies inside through seen(). Everything mounted goes with the object. */
class PrivateMounts
{
public:
    /** `outputFolder` keeps what the holder and the commands print. */
    explicit PrivateMounts (const juce::File& outputFolder);
    ~PrivateMounts();

    /** False when the kernel gives an ordinary user no namespaces of its own. */
    bool available() const noexcept { return holderPid > 0; }

    /** The command that runs a program inside: put it before the program's arguments. */
    std::vector<std::string> prefix() const;

    /** Runs a command inside and waits for it (at most 60 s); true when it exited with 0. */
    bool run (const std::vector<std::string>& arguments);

    /** A memory file system of `bytes` over `folder`, which must exist. */
    bool mountMemory (const juce::File& folder, juce::int64 bytes);

    /** `folder` shown again at `mountPoint`, as a drive's folder is once it is mounted. */
    bool bind (const juce::File& folder, const juce::File& mountPoint);

    bool unmount (const juce::File& mountPoint);

    /** Where the test finds `path` as the programs inside see it. */
    juce::File seen (const juce::File& path) const;

private:
    juce::File output;
    bool asRoot;
    std::unique_ptr<ChildProcess> holder;
    int holderPid = -1;
    int commands = 0;
};
} // namespace Solvi::test
