// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PasswordPrompt.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace cli
{
namespace
{
/** Echo off for as long as it lives; the terminal is restored even when reading fails. */
class EchoOff
{
public:
    EchoOff()
    {
        if (tcgetattr (STDIN_FILENO, &saved) != 0)
            return;

        auto quiet = saved;
        quiet.c_lflag &= (tcflag_t)~ECHO;
        quiet.c_lflag |= ECHONL;
        active = tcsetattr (STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }

    ~EchoOff()
    {
        if (active)
            tcsetattr (STDIN_FILENO, TCSAFLUSH, &saved);
    }

private:
    termios saved{};
    bool active = false;
};
} // namespace

std::optional<juce::String> readPassword (const juce::String& prompt)
{
    std::string line;
    bool gotLine = false;

    if (isatty (STDIN_FILENO) != 0)
    {
        std::fputs (prompt.toRawUTF8(), stderr);
        std::fflush (stderr);
        const EchoOff echoOff;
        gotLine = static_cast<bool> (std::getline (std::cin, line));
    }
    else
    {
        gotLine = static_cast<bool> (std::getline (std::cin, line));
    }

    if (!gotLine)
        return std::nullopt;

    // A password piped from a file written on another system may end in a carriage return.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    return juce::String::fromUTF8 (line.c_str(), (int)line.size());
}
} // namespace cli
