// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace Solvi::test
{
/** A temporary home: HOME and the XDG base and user folders point into a fresh folder
    for the object's life, then everything is restored and deleted; the server addresses
    a test sets meanwhile are restored too. */
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();

    const juce::File& root() const noexcept { return folder; }
    juce::File home() const { return folder.getChildFile ("home"); }

    /** The environment of a child process started inside the sandbox. */
    std::map<std::string, std::string> environment() const;

    /** Gives both families a library folder under home/Libraries, marked as checked once,
        so that no first-run work starts. */
    void prepareCheckedLibraries() const;

private:
    void set (const char* name, const juce::String& value);
    /** Copies the sandbox's logs and support files to the folder SOLVI_KEPT_LOGS names, if any. */
    void keepLogs() const;

    juce::File folder;
    std::map<std::string, std::optional<std::string>> saved;

    JUCE_DECLARE_NON_COPYABLE (Sandbox)
};

/** This process's environment, as a child process is given it. */
std::map<std::string, std::string> currentEnvironment();

/** True when the tests run as root, which ignores file permissions. */
bool runningAsRoot();
} // namespace Solvi::test
