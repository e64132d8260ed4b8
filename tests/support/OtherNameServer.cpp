// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OtherNameServer.h"

#include <gtest/gtest.h>

namespace Solvi::test
{
// Makes a key and a request, has the test CA sign it, then starts the server and waits for its
// port to answer. Nothing is thrown when the server stays away: `ready` remains false, and the
// test has to look at it.
OtherNameServer::OtherNameServer (const juce::File& folder, const juce::File& ca)
{
    const auto key = folder.getChildFile ("other.key"), request = folder.getChildFile ("other.csr");
    const auto certificate = folder.getChildFile ("other.pem"), extensions = folder.getChildFile ("other.ext");
    extensions.replaceWithText ("subjectAltName=DNS:other.example\nextendedKeyUsage=serverAuth\n");

    // -nodes leaves the key unencrypted, so the server can load it without asking for a
    // passphrase.
    run ({ "/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key.getFullPathName().toStdString(),
           "-out", request.getFullPathName().toStdString(), "-subj", "/CN=other.example" }, folder);
    // The alternative name comes from the extension file at signing, not from the request.
    run ({ "/usr/bin/openssl", "x509", "-req", "-in", request.getFullPathName().toStdString(), "-CA",
           ca.getFullPathName().toStdString(), "-CAkey", ca.getSiblingFile ("ca.key").getFullPathName().toStdString(),
           "-set_serial", "4242", "-days", "1", "-extfile", extensions.getFullPathName().toStdString(), "-out",
           certificate.getFullPathName().toStdString() }, folder);

    // A free port: bound once by the system's choice, then handed to the server.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    port = probe.getBoundPort();
    probe.close();

    process = std::make_unique<ChildProcess> (
        std::vector<std::string> { "/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string (port), "-cert",
                                   certificate.getFullPathName().toStdString(), "-key", key.getFullPathName().toStdString(),
                                   "-www", "-quiet" },
        std::map<std::string, std::string> {}, folder.getChildFile ("s_server"));

    // Up to 200 tries, each with a connect limit of 50 ms and a pause of 25 ms, make about 15
    // seconds at the longest.
    for (int i = 0; i < 200 && ! ready; ++i)
    {
        juce::StreamingSocket client;
        ready = client.connect ("127.0.0.1", port, 50);
        if (! ready)
            juce::Thread::sleep (25);
    }
}

void OtherNameServer::run (const std::vector<std::string>& arguments, const juce::File& folder)
{
    // Blocks until the command ends, since each step reads files the previous one wrote. A failed
    // step is recorded, but the later ones still run.
    ChildProcess step (arguments, {}, folder.getChildFile ("openssl"));
    EXPECT_EQ (step.waitForExit (60000), 0) << step.output();
}
} // namespace Solvi::test
