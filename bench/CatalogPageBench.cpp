// SPDX-License-Identifier: GPL-3.0-or-later
// A family page of 1,000 expansions in a 1,920 × 1,080 window, at desktop scale 1 and 2:
// the page's first frame, every frame of a scroll from the top to the bottom and back, and
// the frames while letters are typed into the search box and taken back. Median, worst of
// the medians (each frame's median over the rounds) and the single worst frame; the frames
// come at a display's 60 a second, with the time between them idle. Then the peak resident
// memory of the process, each scale in a process of its own.
//
// The catalog is generated here and read by the product manager as the server's reply
// would be; the page never waits for the network. Every product has its own cover, as
// the icon loader gives it.
#include "Measures.h"
#include "ui/screens/Controller.h"
#include "catalog/Metadata.h"
#include "modules/Network/ServerLogin.h"
#include "platform/Paths.h"
#include "products/ProductManager.h"
#include "settings/JsonFile.h"
#include "support/MessageLoop.h"
#include "support/Sandbox.h"
#include "ui/toolkit/DialogHost.h"
#include "ui/screens/GUI_Background.h"
#include "ui/screens/GUI_FamilyPage.h"
#include "ui/screens/GUI_ExpHeader.h"
#include "ui/screens/GUI_IconLoader.h"
#include "ui/screens/GUI_LookAndFeel.h"
#include "ui/toolkit/InterfaceScale.h"
#include "ui/toolkit/Palette.h"
#include "ui/screens/ProgressFormatter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int expansionCount = 1000;
constexpr int windowWidth = 1920, windowHeight = 1080;

std::string makeCatalog()
{
    const char* words[] = { "Bass", "Pads", "Keys", "Drums", "Leads", "Textures", "Arps", "Vocals", "Strings", "Plucks" };
    nlohmann::json expansions = nlohmann::json::array();
    for (int i = 0; i < expansionCount; ++i)
        expansions.push_back ({ { "PRODUCT_ID", std::to_string (10001 + i) }, { "FAMILY", "zorvan" }, { "CATEGORY", "exp" },
                                { "STATUS", "RELEASED" }, { "FREE", i % 9 == 0 },
                                { "DISPLAY_NAME", std::string ("Zorvan_") + words[i % 10] + "_" + words[(i / 10) % 10] + "_" + std::to_string (i) },
                                { "LOGO", "/images/exp" + std::to_string (10001 + i) + "_1.png" },
                                { "LAST_MODIFICATION", "x" }, { "RELEASEDATE", "2024-05-04" }, { "PAYMENT_DATE", "2024-06-0" + std::to_string (1 + i % 9) },
                                { "DEPOT_PARENTS", { 10000 } } });

    return nlohmann::json ({ { "families", { "zorvan" } },
                             { "familyNames", { { "zorvan", "Zorvan" } } },
                             { "categories", { { "zorvan", { "main", "exp" } } } },
                             { "data", { { "zorvan", { { "main", { { { "PRODUCT_ID", "10000" }, { "FAMILY", "zorvan" }, { "CATEGORY", "main" },
                                                                      { "DISPLAY_NAME", "Zorvan" }, { "LAST_MODIFICATION", "x" },
                                                                      { "DEPOT_DESCRIPTION", "The flagship wavetable synthesizer." } } } },
                                                         { "exp", expansions } } } } } })
        .dump();
}

/** Milliseconds, sorted. */
struct Times
{
    std::vector<double> ms;
    double median() { std::sort (ms.begin(), ms.end()); return ms[ms.size() / 2]; }
    double worst() { return *std::max_element (ms.begin(), ms.end()); }
};

/** The same frame over several rounds: a frame slow in every round is slow by the page's
    doing; one slow in one round, by the machine's (this one shares its cores). */
struct Frames
{
    std::vector<Times> byIndex;
    Times every;

    void add (size_t index, double ms)
    {
        byIndex.resize (std::max (byIndex.size(), index + 1));
        byIndex[index].ms.push_back (ms);
        every.ms.push_back (ms);
    }

    Times medians()
    {
        Times result;
        for (auto& times : byIndex)
            result.ms.push_back (times.median());
        return result;
    }

    void print (const char* what)
    {
        auto m = medians();
        std::printf ("  %s: median %.2f ms, worst of medians %.2f ms, single worst %.2f ms (goal: under 16.7 ms)\n", what, m.median(),
                     m.worst(), every.worst());
    }
};

/** A cover of its own for every product: the circle moves and changes colour. */
juce::Image makeIcon (int n)
{
    juce::Image icon (juce::Image::ARGB, 216, 216, true);
    juce::Graphics g (icon);
    g.setColour (juce::Colour::fromHSV ((float) (n % 97) / 97.0f, 0.6f, 0.95f, 1.0f));
    g.fillEllipse (20.0f + (float) (n % 7), 20.0f + (float) (n % 5), 176.0f, 176.0f);
    return icon;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Host final : juce::Component, Solvi::DialogHost::Owner
{
    explicit Host (Solvi::JsonFile& settings) : host (*this, &settings) {}
    Solvi::DialogHost& getDialogHost() override { return host; }
    Solvi::DialogHost host;
};
} // namespace

int main (int argc, char** argv)
{
    // Each scale in a process of its own, so that each peak of memory is its own.
    if (argc < 2)
    {
        for (const auto* scale : { "1", "2" })
        {
            const auto command = juce::String (argv[0]).quoted() + " " + scale;
            if (std::system (command.toRawUTF8()) != 0)
                return 1;
        }
        return 0;
    }
    const auto scale = (float) juce::String (argv[1]).getDoubleValue();

    juce::ScopedJuceInitialiser_GUI framework;
    Solvi::test::Sandbox sandbox;
    // Nothing goes to the network: every address is a closed loopback port.
    setenv ("SOLVI_DEPOT_SERVER", "https://127.0.0.1:9", 1);
    setenv ("SOLVI_DEPOT_ACCOUNT_SERVER", "https://127.0.0.1:9/account", 1);

    // The program at that scale, as on such a desktop: the icon loader makes the covers
    // for it, between frames.
    Solvi::InterfaceScale::set (scale);
    GUI_LookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        const auto library = sandbox.home().getChildFile ("Zorvan library");
        library.createDirectory();
        Solvi::JsonFile family (Solvi::Paths::familySettingsFile ("Zorvan"));
        family.set ("/library_folder", library.getFullPathName());
        family.set ("/deep_verified", true);
        family.save();

        Solvi::JsonFile settings (Solvi::Paths::appDataFolder().getChildFile ("settings.json"));
        Solvi::ServerLogin login (Solvi::Paths::appDataFolder(), "depot", "https://127.0.0.1:9");
        ProductManager manager (login, settings);
        Host host (settings);
        Metadata metadata (manager, login);
        ProgressFormatter formatter (manager);
        GUI_IconLoader iconLoader (manager, metadata);
        Controller controller (host, manager);

        manager.processOwnedProducts (makeCatalog());

        // Every product has a cover of its own in the image cache, which the icon loader
        // decodes as the cards come near the view; some products are installed.
        int n = 0;
        for (const auto id : manager.getProductIds())
        {
            auto& product = manager.getProduct (id);
            product.installState = n % 3 == 0 ? ProductManager::installed : ProductManager::notInstalled;
            product.progress = n % 3 == 0 ? 1.0 : 0.0;
            // The icons and file lists were asked for already: nothing goes to the network.
            product.iconRequested = true;
            const auto file = Metadata::imageCacheFile (product.logo);
            file.getParentDirectory().createDirectory();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (makeIcon (n), stream);
            ++n;
        }

        /** The page in a window: the window's backdrop lies behind it, and a scroll repaints
            it too. A window at a desktop scale paints through a transform of that scale.
            The window stays while pages come and go, as the program's does: its backdrop
            and the image it paints into are made once. */
        struct PageWindow final : juce::Component
        {
            PageWindow (ProductManager& m, Controller& c, Metadata& d, ProgressFormatter& f, GUI_IconLoader& l, float s)
                : manager (m), controller (c), metadata (d), formatter (f), iconLoader (l), scale (s)
            {
                setBounds (0, 0, windowWidth - 168 - 14, windowHeight - 42);
                frame = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                                     juce::roundToInt ((float) getHeight() * scale), true);
                background.setTopLeftPosition (0, 0);
                addAndMakeVisible (background);
                showFreshPage();
            }

            void showFreshPage()
            {
                page.reset();
                page = std::make_unique<GUI_FamilyPage> (manager, controller, metadata, formatter, iconLoader, "Zorvan");
                page->setBounds (getLocalBounds());
                addAndMakeVisible (*page);
            }

            void paint (juce::Graphics& g) override { g.fillAll (Palette::content); }

            void paintFrame()
            {
                juce::Graphics g (frame);
                g.addTransform (juce::AffineTransform::scale (scale));
                paintEntireComponent (g, false);
            }

            ProductManager& manager;
            Controller& controller;
            Metadata& metadata;
            ProgressFormatter& formatter;
            GUI_IconLoader& iconLoader;
            GUI_Background background;
            std::unique_ptr<GUI_FamilyPage> page;
            float scale;
            juce::Image frame;
        };

        // The covers of the first view are decoded once a page has drawn them; then the
        // first frame of a page draws every visible card for the first time: a page of
        // its own each time, in the window the first one was shown in.
        PageWindow window (manager, controller, metadata, formatter, iconLoader, scale);
        window.paintFrame();
        Solvi::test::pumpMessagesUntil ([&iconLoader] { return ! iconLoader.isDecoding(); }, 20000);
        Frames first;
        for (int round = 0; round < 5; ++round)
        {
            window.showFreshPage();
            const auto start = Clock::now();
            window.paintFrame();
            first.add (0, millisecondsSince (start));
        }

        window.showFreshPage();
        auto& page = *window.page;
        const auto paint = [&window] { window.paintFrame(); };
        paint();

        // A display shows 60 frames a second: what is left of a frame's time after its
        // work is idle, and the page's own work between frames runs then, as in the window.
        const auto idleUntilNextFrame = [] (Clock::time_point frameStart)
        { Solvi::test::pumpMessagesUntil ([frameStart] { return millisecondsSince (frameStart) >= 1000.0 / 60.0; }, 100); };

        // Scrolls from the top to the bottom and back, 60 px per frame; each frame lays the
        // page out again, as a change of the products would.
        auto& viewport = page.getGrid().getViewport();
        const auto bottom = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
        constexpr int scrolls = 3;
        Frames scroll;
        for (int round = 0; round < scrolls; ++round)
        {
            size_t index = 0;
            const auto frameAt = [&] (int y)
            {
                const auto start = Clock::now();
                viewport.setViewPosition (0, y);
                page.getGrid().updateContent();
                paint();
                scroll.add (index++, millisecondsSince (start));
                idleUntilNextFrame (start);
            };
            for (int y = 0; y <= bottom; y += 60)
                frameAt (y);
            for (int y = bottom; y >= 0; y -= 60)
                frameAt (y);
        }
        const auto memory = (double) Solvi::bench::peakResidentKiB() / 1024.0;

        // Letters typed one by one into the search box, then taken back one by one, at the
        // top of the page: each frame filters the page and paints it.
        viewport.setViewPosition (0, 0);
        paint();

        // With SOLVI_SCREENSHOTS naming a folder, the page back at the top after the scrolls
        // goes there, for a person to see that every cover came back.
        if (const auto* folder = std::getenv ("SOLVI_SCREENSHOTS"); folder != nullptr && *folder != 0)
        {
            Solvi::test::pumpMessagesUntil ([&iconLoader] { return ! iconLoader.isDecoding(); }, 20000);
            paint();
            juce::FileOutputStream stream (juce::File (folder).getChildFile ("catalog-page-scale-" + juce::String (scale) + ".png"));
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (window.frame, stream);
        }
        auto* header = page.getExpHeader();
        Frames typing;
        const juce::String words[] = { "bass", "pads", "keys", "zorvan_s", "leads" };
        for (int round = 0; round < 3; ++round)
        {
            size_t index = 0;
            for (const auto& word : words)
            {
                for (int length = 1; length <= word.length(); ++length)
                {
                    const auto start = Clock::now();
                    header->getSearchBox().onTextChange (word.substring (0, length));
                    paint();
                    typing.add (index++, millisecondsSince (start));
                    idleUntilNextFrame (start);
                }
                for (int length = word.length() - 1; length >= 0; --length)
                {
                    const auto start = Clock::now();
                    header->getSearchBox().onTextChange (word.substring (0, length));
                    paint();
                    typing.add (index++, millisecondsSince (start));
                    idleUntilNextFrame (start);
                }
            }
        }

        std::printf ("page of %d expansions at %d x %d, desktop scale %.0f, %zu frames from top to bottom and back, %d rounds:\n",
                     expansionCount, windowWidth, windowHeight, scale, scroll.byIndex.size(), scrolls);
        first.print ("the page's first frame, 5 pages");
        scroll.print ("scroll frames, relayout and repaint");
        typing.print ("frames while typing into the search box, filtered and painted");
        std::printf ("  peak resident memory after scrolling to the bottom and back: %.1f MB (goal: under %d MB)\n", memory,
                     scale > 1.5f ? 300 : 150);
        manager.stopAll();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
