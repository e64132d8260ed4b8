// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/ChildProcess.h"

#include <memory>

namespace Solvi::test
{
/** Debian's tinyproxy on a free loopback port, configured and logging in `folder`, for one
    test's life and never longer than five minutes. With a user it asks every client for
    that user and password (Basic). */
class ForwardProxy
{
public:
    explicit ForwardProxy (const juce::File& folder, const juce::String& user = {}, const juce::String& password = {});

    /** True once the proxy accepts connections; otherwise the test has already failed. */
    bool ok() const noexcept { return ready; }

    /** "http://127.0.0.1:<port>". */
    std::string address() const { return "http://127.0.0.1:" + std::to_string (port); }

    /** How many tunnels it opened to `url`'s host and port: the CONNECT requests it let
        through to the server. */
    int tunnelsTo (const std::string& url) const;

    /** Its log so far. */
    juce::String log() const { return logFile.loadFileAsString(); }

private:
    juce::File logFile;
    int port = 0;
    bool ready = false;
    std::unique_ptr<ChildProcess> process;
};
} // namespace Solvi::test
