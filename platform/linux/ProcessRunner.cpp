// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ProcessRunner.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace Solvi
{
namespace
{
    /** An argv array over texts that live as long as it does. */
    struct ArgumentVector
    {
        // All texts are stored before any pointer is taken: a growing vector moves its strings,
        // and short strings hold their characters inside themselves, so earlier pointers would
        // dangle.
        explicit ArgumentVector (const juce::StringArray& arguments)
        {
            for (const auto& argument : arguments)
                texts.push_back (argument.toStdString());

            for (auto& text : texts)
                pointers.push_back (text.data());

            // The array carries no count; the null pointer marks its end.
            pointers.push_back (nullptr);
        }

        std::vector<std::string> texts;
        std::vector<char*> pointers;
    };

    /** The bytes in an anonymous file at offset 0, or -1: a file, not a pipe, so the
        reader never waits on us and we never wait on it. */
    int anonymousFileWith (const juce::MemoryBlock& bytes)
    {
        const auto fd = memfd_create ("solvi-input", MFD_CLOEXEC);
        if (fd < 0)
            return -1;

        auto* data = static_cast<const char*> (bytes.getData());
        for (size_t done = 0; done < bytes.getSize();)
        {
            // A write may take fewer bytes than asked, so `done` advances by what was written and
            // the loop sends the rest.
            const auto written = ::write (fd, data + done, bytes.getSize() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                close (fd);
                return -1;
            }
            done += (size_t) written;
        }

        // Writing left the offset at the end, and the child shares this offset, so without the
        // rewind it would read nothing.
        if (lseek (fd, 0, SEEK_SET) != 0)
        {
            close (fd);
            return -1;
        }

        return fd;
    }
} // namespace

ProcessOutcome runAndWait (const juce::StringArray& arguments, const juce::MemoryBlock* standardInput)
{
    ProcessOutcome outcome;

    if (arguments.isEmpty())
        return outcome;

    ArgumentVector argv (arguments);

    const auto input = standardInput != nullptr ? anonymousFileWith (*standardInput) : -1;
    // Better not to start the program at all than to let it read this process's own standard
    // input.
    if (standardInput != nullptr && input < 0)
        return outcome;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The duplicate made in the child does not carry the close-on-exec flag, so it survives there
    // while the original descriptor is closed.
    if (input >= 0)
        posix_spawn_file_actions_adddup2 (&actions, input, STDIN_FILENO);

    pid_t child = 0;
    const auto spawned = posix_spawnp (&child, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ) == 0;

    posix_spawn_file_actions_destroy (&actions);
    if (input >= 0)
        close (input);

    if (! spawned)
        return outcome;

    outcome.started = true;

    int status = 0;
    // An interrupted wait is repeated. On any other error the outcome stays started but not
    // exited, with no exit code known.
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return outcome;

    outcome.exited = WIFEXITED (status);
    // WEXITSTATUS has a meaning only after a normal exit. A program ended by a signal also gives
    // 0, so check `exited` before trusting the code.
    outcome.exitCode = outcome.exited ? WEXITSTATUS (status) : 0;
    return outcome;
}

bool startProgram (const juce::String& path, const juce::StringArray& arguments)
{
    ArgumentVector argv (arguments);

    pid_t child = 0;
    if (const auto error = posix_spawn (&child, path.toRawUTF8(), nullptr, nullptr, argv.pointers.data(), environ); error != 0)
    {
        // posix_spawn returns its error and need not set errno, which callers are told to read.
        errno = error;
        return false;
    }

    // A child that has ended stays a zombie until someone waits for it. The ID is captured by
    // value, since this function returns before the thread is done.
    std::thread ([child]
                 {
                     int status = 0;
                     while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
                 })
        .detach();
    return true;
}
} // namespace Solvi
