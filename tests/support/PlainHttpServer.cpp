// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PlainHttpServer.h"

namespace Solvi::test
{
// Accepts loopback connections one at a time on its own thread, counts them and sends a fixed
// reply whatever was asked. The port is bound before the thread starts, so url() can name it at
// once.
PlainHttpServer::PlainHttpServer() : juce::Thread ("PlainHttpServer")
{
    listener.createListener (0, "127.0.0.1");
    startThread();
}

PlainHttpServer::~PlainHttpServer()
{
    signalThreadShouldExit();
    // Closing wakes a thread blocked in waitForNextConnection(); the exit flag, set before, then
    // ends its loop.
    listener.close();
    stopThread (5000);
}

juce::String PlainHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
}

void PlainHttpServer::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            continue;

        ++connections;

        // The request's head, then one short answer.
        juce::String head;
        char byte = 0;
        // Two silent seconds or a closed connection also end the head.
        while (! head.endsWith ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1 && client->read (&byte, 1, false) == 1)
            head += byte;

        const juce::String reply ("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nplain");
        client->write (reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
    }
}
} // namespace Solvi::test
