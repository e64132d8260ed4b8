// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ForwardProxy.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Solvi::test
{
namespace
{
/** A loopback port nobody listens on right now. */
int freeLoopbackPort()
{
    const auto fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    int port = 0;
    // The port in the address is still zero, which lets the system pick a free one; getsockname
    // then tells which. If either call fails, the result stays 0.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
    ::close (fd);
    return port;
}
} // namespace

// Makes up to three attempts of at most ten seconds each, and records a test failure if none
// succeeds. The constructor still returns then, so a test asks ok() before using the proxy.
ForwardProxy::ForwardProxy (const juce::File& folder, const juce::String& user, const juce::String& password)
    : logFile (folder.getChildFile ("tinyproxy.log"))
{
    folder.createDirectory();

    // The port is chosen before tinyproxy binds it, so another process may take it in
    // between: such a start is tried again on another.
    for (int attempt = 0; attempt < 3 && ! ready; ++attempt)
    {
        port = freeLoopbackPort();
        // The log of an earlier attempt must go, or its lines could be taken for those of the new
        // process.
        logFile.deleteFile();
        const auto config = folder.getChildFile ("tinyproxy.conf");
        // The BasicAuth line is written only for a non-empty user; without it the proxy asks for
        // no credentials.
        config.replaceWithText ("Port " + juce::String (port) + "\n"
                                "Listen 127.0.0.1\n"
                                "Allow 127.0.0.1\n"
                                "Timeout 30\n"
                                "MaxClients 16\n"
                                "LogLevel Info\n"
                                "LogFile \"" + logFile.getFullPathName() + "\"\n"
                                + (user.isNotEmpty() ? "BasicAuth " + user + " " + password + "\n" : juce::String()),
                                false, false, "\n");

        // timeout ends the proxy after 300 seconds, even if the test never gets to it; -d keeps
        // tinyproxy in the foreground, so the process watched here stays alive with it.
        process = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/timeout", "300", "/usr/bin/tinyproxy", "-d", "-c",
                                                                             config.getFullPathName().toStdString() },
                                                  std::map<std::string, std::string> { { "PATH", "/usr/bin:/bin" } }, folder.getChildFile ("output"));

        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // A proxy that exits early, for instance because its port was taken, ends this wait at
        // once and leaves the rest to the next attempt.
        while (process->isRunning() && juce::Time::getMillisecondCounter() < deadline && ! ready)
        {
            ready = log().contains ("Accepting connections");
            if (! ready)
                juce::Thread::sleep (20);
        }
    }

    if (! ready)
        ADD_FAILURE() << "tinyproxy did not start:\n" << log() << process->output();
}

int ForwardProxy::tunnelsTo (const std::string& url) const
{
    const auto hostAndPort = juce::String (url).fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    int tunnels = 0;
    // The match is on the end of the line, so port 844 is not counted for a tunnel to 8443.
    for (const auto& line : juce::StringArray::fromLines (log()))
        tunnels += line.trimEnd().endsWith ("opening connection to " + hostAndPort) ? 1 : 0;
    return tunnels;
}
} // namespace Solvi::test
