// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace Solvi::test
{
/** A plain-HTTP server on a loopback port that answers every request with 200 and a short
    body, and counts the connections it accepted: a request that reaches it was made over
    an unencrypted protocol. */
class PlainHttpServer final : private juce::Thread
{
public:
    PlainHttpServer();
    ~PlainHttpServer() override;

    /** "http://127.0.0.1:<port>" + path. */
    juce::String url (const juce::String& path) const;

    int getConnections() const noexcept { return connections; }

private:
    void run() override;

    juce::StreamingSocket listener;
    std::atomic<int> connections { 0 };
};
} // namespace Solvi::test
