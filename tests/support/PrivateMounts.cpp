// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateMounts.h"

#include "support/Sandbox.h"

#include <iostream>

namespace Solvi::test
{
PrivateMounts::PrivateMounts (const juce::File& outputFolder)
    : output (outputFolder), asRoot (runningAsRoot())
{
    // The holder tells its process id (the namespaces' handle for nsenter) and then waits;
    // its mounts are private, so nothing done inside reaches the machine's mount table.
    // Root needs no user namespace, and may then mount what only root may (a loop device).
    std::vector<std::string> command { "/usr/bin/unshare", "--mount", "--propagation", "private" };
    if (! asRoot)
        command.insert (command.begin() + 1, "--map-root-user");
    command.insert (command.end(), { "/bin/sh", "-c", "echo holder $$; exec sleep 3600" });
    holder = std::make_unique<ChildProcess> (command, currentEnvironment(), output.getChildFile ("holder"));

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (holder->isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        const auto said = holder->output().fromFirstOccurrenceOf ("holder ", false, false);
        if (said.containsChar ('\n'))
        {
            holderPid = said.upToFirstOccurrenceOf ("\n", false, false).getIntValue();
            break;
        }
        juce::Thread::sleep (10);
    }

    // An unshare that is refused ends at once: there is nothing to hold.
    if (holderPid > 0 && ! run ({ "true" }))
        holderPid = -1;
}

PrivateMounts::~PrivateMounts() = default;

std::vector<std::string> PrivateMounts::prefix() const
{
    // The caller's own user, which is root inside: it may mount there, and what it writes
    // belongs to the caller outside.
    if (asRoot)
        return { "/usr/bin/nsenter", "--target", std::to_string (holderPid), "--mount", "--" };
    return { "/usr/bin/nsenter", "--target", std::to_string (holderPid), "--user", "--mount", "--preserve-credentials", "--" };
}

bool PrivateMounts::run (const std::vector<std::string>& arguments)
{
    auto command = prefix();
    command.insert (command.end(), arguments.begin(), arguments.end());
    ChildProcess child (command, currentEnvironment(), output.getChildFile ("command-" + juce::String (++commands)));
    const auto code = child.waitForExit (60000);
    if (code != 0)
        std::cerr << "in the private mount table, " << arguments.front() << " failed: " << child.output() << "\n";
    return code == 0;
}

bool PrivateMounts::mountMemory (const juce::File& folder, juce::int64 bytes)
{
    return run ({ "mount", "-t", "tmpfs", "-o", "size=" + std::to_string (bytes), "tmpfs", folder.getFullPathName().toStdString() });
}

bool PrivateMounts::bind (const juce::File& folder, const juce::File& mountPoint)
{
    return run ({ "mount", "--bind", folder.getFullPathName().toStdString(), mountPoint.getFullPathName().toStdString() });
}

bool PrivateMounts::unmount (const juce::File& mountPoint)
{
    return run ({ "umount", mountPoint.getFullPathName().toStdString() });
}

juce::File PrivateMounts::seen (const juce::File& path) const
{
    return juce::File ("/proc/" + juce::String (holderPid) + "/root" + path.getFullPathName());
}
} // namespace Solvi::test
