// SPDX-License-Identifier: GPL-3.0-or-later
// The real program started with a stored session against the reference server, on an X
// display (its own Xvfb when none is set): how long after the start its window is first
// drawn, and how long until a page of the catalog is drawn. The program measures both on
// its own clock from the kernel's record of its start, so the time before main() counts.
//
// The first start has no stored catalog and draws the server's; every later one draws the
// catalog stored at the last answer. Each later start runs once with the stored catalog and
// once without it (removed before the start), the way every start went before the catalog
// was stored: the reference. Peak memory of the window beside each.
#include "platform/Paths.h"
#include "products/StoredCatalog.h"
#include "settings/EulaHash.h"
#include "settings/JsonFile.h"
#include "support/ChildProcess.h"
#include "support/ReferenceServer.h"
#include "support/Sandbox.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace
{
using Solvi::test::ChildProcess;

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

/** The milliseconds of the program's log line that starts with `what`, once it is there. */
std::optional<double> loggedMilliseconds (const juce::String& output, const juce::String& what)
{
    const auto at = output.indexOf (what);
    if (at < 0 || output.indexOf (at, "\n") < 0)
        return std::nullopt;
    return output.substring (at + what.length()).trimStart().getDoubleValue();
}

struct Start
{
    double window = 0, catalog = 0;
    juce::int64 peakMemory = 0;
    bool stored = false;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double worst (const std::vector<double>& values)
{
    return *std::max_element (values.begin(), values.end());
}
} // namespace

int main()
{
    Solvi::test::Sandbox sandbox;
    Solvi::test::ReferenceServer server;
    if (! server.ok())
        return 1;
    server.setEnvironment();

    // A display of the bench's own unless one is given.
    std::unique_ptr<ChildProcess> xvfb;
    auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    if (display.isEmpty())
    {
        xvfb = std::make_unique<ChildProcess> (std::vector<std::string> { "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24",
                                                                          "-nolisten", "tcp" },
                                               Solvi::test::currentEnvironment(), sandbox.root().getChildFile ("xvfb"));
        if (! waitFor ([&] { return xvfb->output().containsChar ('\n'); }, 20000))
            return 1;
        display = ":" + xvfb->output().upToFirstOccurrenceOf ("\n", false, false).trim();
    }

    // A user who accepted the agreement, has both families' libraries and signed in with depot.
    {
        Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        settings.set ("/eula_version", Solvi::eulaHash (juce::File (SOLVI_SOURCE_DIR).getChildFile ("resources/eula.md").loadFileAsString()));
        settings.save();
        sandbox.prepareCheckedLibraries();
        const auto input = sandbox.root().getChildFile ("password.txt");
        input.replaceWithText (juce::String (server.password()) + "\n");
        ChildProcess login ({ "/bin/sh", "-c", "exec \"$0\" login \"$1\" < \"$2\"", Solvi::test::binary ("depot"), server.email(),
                              input.getFullPathName().toStdString() },
                            sandbox.environment(), sandbox.root().getChildFile ("login"));
        if (login.waitForExit (60000) != 0)
        {
            std::fprintf (stderr, "depot login failed:\n%s\n", login.output().toRawUTF8());
            return 1;
        }
    }

    const auto startOnce = [&] (double scale) -> std::optional<Start>
    {
        auto environment = sandbox.environment();
        environment["DISPLAY"] = display.toStdString();
        environment["SOLVI_DEPOT_SCALE"] = juce::String (scale).toStdString();
        ChildProcess app ({ Solvi::test::binary ("solvi-depot") }, environment, sandbox.root().getChildFile ("app"));

        Start start;
        if (! waitFor ([&] { return loggedMilliseconds (app.output(), "Catalog first drawn").has_value(); }, 30000))
        {
            std::fprintf (stderr, "no catalog drawn:\n%s\n", app.output().toRawUTF8());
            return std::nullopt;
        }
        // The next start finds the catalog of this one's answer.
        if (! waitFor ([&] { return app.output().contains ("Catalog answered"); }, 30000))
        {
            std::fprintf (stderr, "no answer:\n%s\n", app.output().toRawUTF8());
            return std::nullopt;
        }
        const auto output = app.output();
        start.window = *loggedMilliseconds (output, "Window first drawn");
        start.catalog = *loggedMilliseconds (output, "Catalog first drawn");
        start.stored = output.fromFirstOccurrenceOf ("Catalog first drawn", false, false).upToFirstOccurrenceOf ("\n", false, false).contains ("(stored)");
        start.peakMemory = app.peakMemory();
        app.sendSignal (SIGTERM);
        if (! app.waitForExit (20000).has_value())
            return std::nullopt;
        return start;
    };

    constexpr int rounds = 5;
    for (const auto scale : { 1.0, 2.0 })
    {
        StoredCatalog::forget();
        const auto first = startOnce (scale);
        if (! first)
            return 1;

        std::vector<double> warm, reference, windowFirst;
        juce::int64 peak = first->peakMemory;
        for (int round = 0; round < rounds; ++round)
        {
            const auto withStore = startOnce (scale);
            if (! withStore || ! withStore->stored)
            {
                std::fprintf (stderr, "the second start did not show the stored catalog\n");
                return 1;
            }
            warm.push_back (withStore->catalog);
            windowFirst.push_back (withStore->window);

            // The reference: the same start as it went before the catalog was stored.
            StoredCatalog::forget();
            const auto withoutStore = startOnce (scale);
            if (! withoutStore || withoutStore->stored)
                return 1;
            reference.push_back (withoutStore->catalog);
            peak = std::max ({ peak, withStore->peakMemory, withoutStore->peakMemory });
        }

        std::printf ("start of the program with a stored session at scale %.0f, %d starts each:\n", scale, rounds);
        std::printf ("  cold start, the window's first frame: median %.0f ms, worst %.0f ms\n", median (windowFirst), worst (windowFirst));
        std::printf ("  warm start, the catalog drawn from the stored one: median %.0f ms, worst %.0f ms (goal: under 300 ms)\n",
                     median (warm), worst (warm));
        std::printf ("  reference, the catalog drawn once the server answered: median %.0f ms, worst %.0f ms: %.2f x the reference\n",
                     median (reference), worst (reference), median (warm) / median (reference));
        std::printf ("  peak memory of the window: %.1f MB\n", (double) peak / 1.0e6);
    }
    return 0;
}
