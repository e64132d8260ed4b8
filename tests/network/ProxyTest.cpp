// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers through a real forward proxy on loopback (tinyproxy): both kinds of transfer
// of the program, the single requests (sign-in, catalog, updates) and the multiplexed
// content downloads, go through the tunnel the proxy's log shows, and the server at the
// far end is still verified.
#include "modules/Network/CurlInputStream.h"
#include "modules/Network/MultiplexedCurl.h"
#include "modules/Network/ProxyChoice.h"
#include "network/NetworkFixture.h"
#include "support/ForwardProxy.h"
#include "support/OtherNameServer.h"
#include "support/Sandbox.h"

#include <cstdlib>

namespace
{
using namespace Solvi;
using test::NetworkTest;

class ProxyTest : public NetworkTest
{
protected:
    void TearDown() override
    {
        for (const auto* name : { "https_proxy", "HTTPS_PROXY", "all_proxy", "no_proxy" })
            unsetenv (name);
        setProxyChoice ({});
    }

    /** A single request, as the sign-in makes it: its HTTP status, 0 without an answer. */
    static int singleRequest (const juce::URL& address)
    {
        CurlInputStream stream (address, false);
        stream.setTimeout (5000);
        return stream.connect (nullptr) && stream.isUsable() ? stream.getStatusCode() : 0;
    }

    /** A multiplexed transfer, as a download makes it: whether it arrived whole. */
    bool multiplexedTransfer()
    {
        MultiplexedCurl curl { 2 };
        bool arrived = false;
        curl.add (address (blobPath (20000)), [&arrived] (MultiplexedCurl::Transfer& t)
        {
            if (t.finished)
                arrived = t.ok && t.data.size() == 20000;
        });
        curl.run();
        return arrived;
    }

    /** Both kinds of transfer; each must open a tunnel of its own to the server. */
    void expectBothThrough (const test::ForwardProxy& proxy, const char* what)
    {
        const auto before = proxy.tunnelsTo (server->contentUrl());
        EXPECT_EQ (singleRequest (url (blobPath (100))), 200) << what;
        const auto afterSingle = proxy.tunnelsTo (server->contentUrl());
        EXPECT_GT (afterSingle, before) << what << ": the single request\n" << proxy.log();
        EXPECT_TRUE (multiplexedTransfer()) << what;
        EXPECT_GT (proxy.tunnelsTo (server->contentUrl()), afterSingle) << what << ": the multiplexed transfer\n" << proxy.log();
    }

    test::Sandbox sandbox;
};

TEST_F (ProxyTest, TheVariablesSendEveryTransferThroughTheProxyUnlessNoProxyNamesTheServer)
{
    test::ForwardProxy proxy (sandbox.root().getChildFile ("proxy"));
    ASSERT_TRUE (proxy.ok());

    setenv ("https_proxy", proxy.address().c_str(), 1);
    expectBothThrough (proxy, "https_proxy");
    EXPECT_TRUE (describeProxy().startsWith ("Proxy: from https_proxy")) << describeProxy();

    unsetenv ("https_proxy");
    setenv ("all_proxy", proxy.address().c_str(), 1);
    expectBothThrough (proxy, "all_proxy");

    // no_proxy names the server: straight there, the proxy sees nothing.
    setenv ("no_proxy", "127.0.0.1", 1);
    const auto before = proxy.tunnelsTo (server->contentUrl());
    EXPECT_EQ (singleRequest (url (blobPath (100))), 200);
    EXPECT_TRUE (multiplexedTransfer());
    EXPECT_EQ (proxy.tunnelsTo (server->contentUrl()), before) << proxy.log();
}

TEST_F (ProxyTest, TheManualProxyWithItsPasswordWinsOverTheVariablesAndNoneGoesDirect)
{
    test::ForwardProxy proxy (sandbox.root().getChildFile ("proxy"), "alice", "pass-word.1");
    ASSERT_TRUE (proxy.ok());
    // A variable naming a port where nothing listens: followed, every transfer would fail.
    setenv ("https_proxy", "http://127.0.0.1:1", 1);

    setProxyChoice ({ ProxyChoice::Mode::manual, proxy.address(), "alice", "pass-word.1" });
    expectBothThrough (proxy, "manual");
    EXPECT_EQ (describeProxy(), "Proxy: manual " + juce::String (proxy.address()) + " as alice");

    // A wrong password gets no tunnel.
    setProxyChoice ({ ProxyChoice::Mode::manual, proxy.address(), "alice", "wrong" });
    const auto before = proxy.tunnelsTo (server->contentUrl());
    EXPECT_EQ (singleRequest (url (blobPath (100))), 0);
    EXPECT_FALSE (multiplexedTransfer());
    EXPECT_EQ (proxy.tunnelsTo (server->contentUrl()), before);

    setProxyChoice ({ ProxyChoice::Mode::none, {}, {}, {} });
    EXPECT_EQ (singleRequest (url (blobPath (100))), 200) << "direct, whatever https_proxy says";
    EXPECT_TRUE (multiplexedTransfer());
    EXPECT_EQ (proxy.tunnelsTo (server->contentUrl()), before);
}

TEST_F (ProxyTest, TheServerBehindTheProxyIsStillVerified)
{
    test::ForwardProxy proxy (sandbox.root().getChildFile ("proxy"));
    ASSERT_TRUE (proxy.ok());
    test::OtherNameServer other (sandbox.root(), juce::File (server->caFile()));
    ASSERT_TRUE (other.ready);
    setProxyChoice ({ ProxyChoice::Mode::manual, proxy.address(), {}, {} });

    // The tunnel is opened, and what answers at its end must still show the server's name.
    const auto otherUrl = "https://127.0.0.1:" + std::to_string (other.port) + "/";
    EXPECT_EQ (singleRequest (juce::URL (otherUrl)), 0);
    EXPECT_EQ (proxy.tunnelsTo (otherUrl), 1) << proxy.log();

    unsetenv ("SOLVI_DEPOT_CA");
    EXPECT_EQ (singleRequest (url (blobPath (100))), 0) << "an authority the program does not trust";
    EXPECT_FALSE (multiplexedTransfer());
    server->setEnvironment();
    EXPECT_GE (proxy.tunnelsTo (server->contentUrl()), 2) << proxy.log();
}

TEST (ProxyAddresses, WhatNamesAProxyAndWhatTheLogSeesOfIt)
{
    for (const auto* usable : { "proxy:3128", "http://proxy:3128", "https://proxy", "socks5h://10.0.0.1:1080", "http://u:p@proxy:8080",
                                "http://[::1]:3128" })
        EXPECT_TRUE (ProxyChoice::isUsableAddress (usable)) << usable;
    for (const auto* unusable : { "", "ftp://proxy:21", "proxy:port", "proxy:70000", "http://:3128", "two words:80" })
        EXPECT_FALSE (ProxyChoice::isUsableAddress (unusable)) << unusable;

    EXPECT_EQ (withoutCredentials ("http://alice:secret@proxy:8080/"), "http://proxy:8080/");
    EXPECT_EQ (withoutCredentials ("alice:s@cret@proxy:8080"), "proxy:8080");
    EXPECT_EQ (withoutCredentials ("http://proxy:8080/a@b"), "http://proxy:8080/a@b");
}
} // namespace
